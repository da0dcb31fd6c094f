// Include Asio through here: Boost 1.74's asio/awaitable.hpp uses std::exchange without <utility>.
#pragma once
#include <utility>
#include <boost/asio.hpp>
