/*
 * Sleeps to a deadline on the X connection and the signal pipe. When Qt's dispatcher runs on glib,
 * the sleep also watches every descriptor the default glib context is polling at that moment, and
 * that set is collected again before each sleep.
 */
#include "platform/qt/event_wait.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "platform/posix/descriptor_wait.h"

namespace nuvo::qt {

EventWait::EventWait(int xConnection, int signalPipe) : xConnection_(xConnection), signalPipe_(signalPipe) {
    const QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    qtUsesGlib_ = dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

void EventWait::CollectDescriptors() {
    descriptors_.assign({xConnection_, signalPipe_});
    if (!qtUsesGlib_) return;
    GMainContext* context = g_main_context_default();
    // If the context cannot be acquired, only the two given descriptors are watched.
    if (!g_main_context_acquire(context)) return;
    for (;;) {
        auto* records = reinterpret_cast<GPollFD*>(glibDescriptors_.data());
        const gint capacity = static_cast<gint>(glibDescriptors_.size() / sizeof(GPollFD));
        gint timeout = -1;
        // When count exceeds capacity, the buffer grows to that count and the query is repeated.
        // The buffer is kept for later sleeps.
        const gint count = g_main_context_query(context, G_MAXINT, &timeout, records, capacity);
        if (count <= capacity) {
            // Qt's notifiers and the context's wake-up all wait for input.
            for (gint i = 0; i < count; ++i) descriptors_.push_back(records[i].fd);
            break;
        }
        glibDescriptors_.resize(static_cast<std::size_t>(count) * sizeof(GPollFD));
    }
    g_main_context_release(context);
}

bool EventWait::SleepUntil(const timespec& deadline) {
    CollectDescriptors();
    return posix::WaitForReadable(descriptors_, deadline);
}

}  // namespace nuvo::qt
