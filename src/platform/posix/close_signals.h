// SIGTERM, SIGINT and SIGHUP as the user's request to close the program: a signal only
// writes a byte to a pipe, and the program's loop, woken by the pipe, turns it into its
// ordinary close between two events (between two frames of the saver), never from inside
// a signal handler.
#pragma once

namespace nuvo::posix {

class CloseSignals {
public:
    // One instance at a time.
    CloseSignals();
    // A program with nothing to undo at its end (the xscreensaver module: no grab, no
    // cursor, no file) ends with status 0 in the handler itself, at once, also while it
    // sleeps or waits for the X server. It has no pipe.
    struct EndProcess {};
    explicit CloseSignals(EndProcess);
    // Gives the signals back to the dispositions they had before.
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // Readable from a signal's arrival until TakeArrived; -1 without a pipe.
    int ReadDescriptor() const { return readEnd_; }
    // Empties the pipe; true if a signal had arrived.
    bool TakeArrived();

private:
    void Install(void (*handler)(int));

    int readEnd_ = -1;
};

}  // namespace nuvo::posix
