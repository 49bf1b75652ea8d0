#pragma once

namespace ferrily {

// The sort key of the file table.
enum class Order { name, size, date };

} // namespace ferrily
