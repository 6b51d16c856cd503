#include "batch/stop_request.h"

namespace lumbrel {

// Auto-reset: the wait wakes once for each raise, and then sleeps again while
// the running builds end.
StopRequest::StopRequest() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void StopRequest::Raise(int level) noexcept {
    int current = level_.load();
    while (current < level && !level_.compare_exchange_weak(current, level)) {
    }
    if (wake_) SetEvent(wake_.get());
}

void StopRequest::Request() noexcept {
    Raise(1);
}

void StopRequest::EndRunning() noexcept {
    Raise(2);
}

void StopRequest::Clear() noexcept {
    level_.store(0);
    if (wake_) ResetEvent(wake_.get());
}

}  // namespace lumbrel
