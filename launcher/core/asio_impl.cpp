// Asio's compiled parts, built once for the whole launcher (see core/asio.h), its TLS layer with them:
// the relay's "wss" connections need it, and OpenSSL is linked here anyway.
#include "core/asio.h"

#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
