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

// GCC 12 pairs the frame of an inlined Asio coroutine with the wrong operator delete and reports a
// mismatch (seen at -O1 with the sanitizers; fixed in GCC 13): the frame's own new and delete match.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
