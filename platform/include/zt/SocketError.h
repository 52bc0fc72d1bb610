// Socket errors in Windows Sockets numbering, which the register programs
// show to the operator and which callers test for (10053, 10054, 10060, ...).
#pragma once

#include <netinet/in.h>

namespace zt {

enum WinsockError : int {
    kWsaEmfile = 10024,
    kWsaEacces = 10013,
    kWsaEinval = 10022,
    kWsaEwouldblock = 10035,
    kWsaEnotsock = 10038,
    kWsaEmsgsize = 10040,
    kWsaEafnosupport = 10047,
    kWsaEaddrinuse = 10048,
    kWsaEaddrnotavail = 10049,
    kWsaEnetdown = 10050,
    kWsaEnetunreach = 10051,
    kWsaEconnaborted = 10053,
    kWsaEconnreset = 10054,
    kWsaEnobufs = 10055,
    kWsaEnotconn = 10057,
    kWsaEtimedout = 10060,
    kWsaEconnrefused = 10061,
    kWsaEhostdown = 10064,
    kWsaEhostunreach = 10065,
    kWsaHostNotFound = 11001,
    kWsaTryAgain = 11002,
    kWsaNoRecovery = 11003,
    kWsaNoData = 11004,
    // Errors without a Winsock counterpart keep their own number inside these
    // ranges: kOtherErrno + errno, kOtherLookup + (-getaddrinfo code).
    kOtherErrno = 20000,
    kOtherLookup = 21000,
};

// Winsock number for an errno value from a socket call (0 stays 0).
int WinsockFromErrno(int err);
// Winsock number for a getaddrinfo result; EAI_SYSTEM reads errno.
int WinsockFromLookup(int gaiError);

// Looks name up as an IPv4 host and stores its first address.  Returns 0 or
// the lookup's Winsock error.
int LookupHostIPv4(const char* name, in_addr* address);

} // namespace zt
