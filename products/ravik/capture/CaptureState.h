#pragma once

namespace ravik::capture
{

/** Where a song capture stands. The engine moves through the working states in this order (a
    phase may be skipped) and ends in one of the last three; the editor draws from it. */
enum class CaptureState
{
    idle,
    reading,
    separating,
    listening,
    fitting,
    buildingSong,
    done,
    failed,
    cancelled
};

/** True while a song capture works, from reading to building its song. */
constexpr bool isCaptureWorking (CaptureState s) noexcept
{
    return s != CaptureState::idle && s != CaptureState::done && s != CaptureState::failed && s != CaptureState::cancelled;
}

} // namespace ravik::capture
