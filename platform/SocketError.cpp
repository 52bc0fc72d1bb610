/*
 * Translates POSIX socket and getaddrinfo failures into Windows Sockets numbers, and wraps an IPv4
 * host lookup whose failures come out in that same numbering. LookupHostIPv4 hands getaddrinfo's
 * code to WinsockFromLookup, which falls back to WinsockFromErrno for EAI_SYSTEM.
 */
#include "zt/SocketError.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace zt {

int WinsockFromErrno(int err) {
    switch (err) {
    case 0:
        return 0;
    case ECONNREFUSED:
        return kWsaEconnrefused;
    case ETIMEDOUT:
        return kWsaEtimedout;
    case ECONNRESET:
    // A write to a peer that has gone away is reported like a reset connection.
    case EPIPE:
        return kWsaEconnreset;
    case ECONNABORTED:
        return kWsaEconnaborted;
    case ENETUNREACH:
        return kWsaEnetunreach;
    case EHOSTUNREACH:
        return kWsaEhostunreach;
    case EHOSTDOWN:
        return kWsaEhostdown;
    case ENETDOWN:
        return kWsaEnetdown;
    case EADDRNOTAVAIL:
        return kWsaEaddrnotavail;
    case EADDRINUSE:
        return kWsaEaddrinuse;
    case EAFNOSUPPORT:
        return kWsaEafnosupport;
    case EMSGSIZE:
        return kWsaEmsgsize;
    case ENOTSOCK:
    case EBADF:
        return kWsaEnotsock;
    case EWOULDBLOCK:
        return kWsaEwouldblock;
    case ENOBUFS:
        return kWsaEnobufs;
    case ENOTCONN:
        return kWsaEnotconn;
    case EMFILE:
        return kWsaEmfile;
    case EACCES:
        return kWsaEacces;
    case EINVAL:
        return kWsaEinval;
    default:
        // An unmapped value keeps its own number, offset into its range: errno 5, for example,
        // gives 20005.
        return kOtherErrno + err;
    }
}

int WinsockFromLookup(int gaiError) {
    switch (gaiError) {
    case 0:
        return 0;
    case EAI_NONAME:
        return kWsaHostNotFound;
    case EAI_AGAIN:
        return kWsaTryAgain;
    case EAI_FAIL:
        return kWsaNoRecovery;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return kWsaNoData;
    // The cause of EAI_SYSTEM is in errno; when errno maps to 0, the result falls back to the
    // lookup range.
    case EAI_SYSTEM: {
        const int err = WinsockFromErrno(errno);
        return err != 0 ? err : kOtherLookup - EAI_SYSTEM;
    }
    default:
        return kOtherLookup - gaiError;
    }
}

int LookupHostIPv4(const char* name, in_addr* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0)
        return WinsockFromLookup(rc);
    if (!found) // not expected from a successful lookup, but never read through null
        return kWsaNoData;
    // The hints ask for AF_INET only, so ai_addr holds a sockaddr_in, and only the first result's
    // address is copied.
    std::memcpy(address, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr,
                sizeof *address);
    freeaddrinfo(found);
    return 0;
}

} // namespace zt
