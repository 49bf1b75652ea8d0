#pragma once

#include "phone/lane.h"

#include <future>
#include <type_traits>

namespace ferrily::test {

// Runs fn on the lane, where every phone call belongs, and hands back its result or its
// exception on the calling thread.
template <typename Fn> auto onLane(Lane& lane, Fn&& fn) -> std::invoke_result_t<Fn&> {
    std::packaged_task<std::invoke_result_t<Fn&>()> task(std::forward<Fn>(fn));
    auto result = task.get_future();
    lane.post([&task] { task(); });
    return result.get();
}

} // namespace ferrily::test
