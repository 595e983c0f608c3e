// The desktop portal's screenshot (org.freedesktop.portal.Screenshot) on the session bus,
// for compositors that let no client read the screen itself (GNOME, KDE Plasma), and the
// permission GNOME's portal keeps for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/portal/desktop_picture.h"

namespace nuvo::portal {

// The portal gave no screenshot: it is missing, refused, failed or did not answer in time.
class PortalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The saver waits no longer for the portal; a portal that says nothing in this time has
// refused.
constexpr std::chrono::milliseconds kSaverPortalTimeout{5000};
// The settings dialog waits this long for the user to answer GNOME's prompt.
constexpr std::chrono::milliseconds kPromptTimeout{180000};

// True in a GNOME Wayland session (XDG_CURRENT_DESKTOP lists GNOME and WAYLAND_DISPLAY is
// set): there the portal asks the user before it gives a program its first screenshot.
bool PortalAsksPermission(const char* currentDesktop, const char* waylandDisplay);
bool PortalAsksPermission();

// Whether the user has let programs run outside a sandbox take screenshots: the portal's
// permission store, table "screenshot", entry "screenshot", app id "" (the id the portal
// gives every such program). Nothing stored yet is not granted. Throws PortalError when
// the store cannot be asked.
bool ScreenshotPermissionGranted();

// The file of one screenshot the portal took for us; deleted when this goes, since the
// portal leaves it in the user's Pictures folder.
class ScreenshotFile {
public:
    explicit ScreenshotFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~ScreenshotFile();
    ScreenshotFile(const ScreenshotFile&) = delete;
    ScreenshotFile& operator=(const ScreenshotFile&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One non-interactive screenshot of the whole desktop. Waits for the request's answer on
// a connection of its own, at most `timeout`. Throws PortalError.
ScreenshotFile RequestScreenshot(std::chrono::milliseconds timeout);

// Each output's part of the desktop, in the order given, or black pictures of the outputs'
// sizes and the reason why no picture could be had (one line, for stderr). The portal is
// never asked where it would prompt the user: nobody is there to answer while the saver runs.
struct OutputPictures {
    std::vector<Picture> pictures;
    std::string failure;  // empty when the pictures are the desktop's
};
OutputPictures CaptureOutputs(const std::vector<OutputArea>& outputs);

// For the settings dialog, while it is on screen: one screenshot request, so that the
// portal prompts the user now and stores the answer; its file is deleted. A failure is
// reported on stderr and changes nothing else.
void AskForScreenshotPermission();

}  // namespace nuvo::portal
