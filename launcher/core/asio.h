// Include Asio through here: Boost 1.74's asio/awaitable.hpp uses std::exchange without <utility>,
// and its configuration knows clang's coroutines only in their experimental form.
#pragma once
#include <utility>
#if defined(__clang__) && defined(__cpp_impl_coroutine) && __has_include(<coroutine>)
#ifndef BOOST_ASIO_HAS_CO_AWAIT
#define BOOST_ASIO_HAS_CO_AWAIT 1
#endif
#ifndef BOOST_ASIO_HAS_STD_COROUTINE
#define BOOST_ASIO_HAS_STD_COROUTINE 1
#endif
#endif
#include <boost/asio.hpp>
