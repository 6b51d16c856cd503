#include "toolkit/late_write.h"

#include <map>
#include <utility>

namespace lumbrel {

namespace {

// A thread timer carries no pointer of ours: its id finds the writer.
std::map<UINT_PTR, LateWrite*>& TimedWrites() {
    static std::map<UINT_PTR, LateWrite*> writes;
    return writes;
}

void CALLBACK OnLateWriteTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = TimedWrites().find(id);
    if (found == TimedWrites().end()) return;
    LateWrite* write = found->second;
    // Once: another is set if the write is not due yet.
    KillTimer(nullptr, id);
    TimedWrites().erase(found);
    write->TimerEnded(id);
    write->WriteWhenDue();
}

}  // namespace

LateWrite::LateWrite(Services* services, std::function<bool()> write)
    : services_(services), write_(std::move(write)) {}

LateWrite::~LateWrite() {
    StopTimer();
}

std::uint32_t LateWrite::Now() const {
    return services_ ? services_->TickCount() : GetTickCount();
}

void LateWrite::Changed() {
    changed_ = true;
    WriteWhenDue();
}

void LateWrite::WriteNow() {
    StopTimer();
    changed_ = false;
    lastWrite_ = Now();
    if (write_()) return;
    // By the timer, never at once: a write that keeps failing and takes a
    // second or more would otherwise call itself again and again.
    changed_ = true;
    StartTimer(kMostLateMs);
}

void LateWrite::WriteWhenDue() {
    if (!changed_) return;
    const std::uint32_t since = lastWrite_ ? Now() - *lastWrite_ : kMostLateMs;
    if (since >= kMostLateMs) {
        WriteNow();
        return;
    }
    // One for the rest of the second; a later change rides on the same write.
    if (timer_ == 0) StartTimer(kMostLateMs - since);
}

void LateWrite::StartTimer(std::uint32_t milliseconds) {
    timer_ = SetTimer(nullptr, 0, milliseconds, &OnLateWriteTimer);
    if (timer_ != 0) TimedWrites()[timer_] = this;
}

void LateWrite::TimerEnded(UINT_PTR id) noexcept {
    if (timer_ == id) timer_ = 0;
}

void LateWrite::StopTimer() noexcept {
    if (timer_ == 0) return;
    KillTimer(nullptr, timer_);
    TimedWrites().erase(timer_);
    timer_ = 0;
}

}  // namespace lumbrel
