/* libztip: TCP/IPv4 client connections to the register.
 *
 * Plain C interface with the C calling convention.  A handle comes only from
 * zt_ip_open and ends only with zt_ip_close; handles are not validated, so a
 * closed or foreign handle must never be passed.  Every function but
 * zt_ip_close returns 0 for a null handle.
 *
 * A handle is used by one thread at a time (the connection's own receiving
 * thread aside).  zt_ip_close must not be called while another thread is
 * inside a call on the same handle.
 *
 * Time-outs are unsigned 32-bit milliseconds; ZT_IP_INFINITE (0xFFFFFFFF)
 * waits without limit, but even then a wait ends when the connection is lost.
 *
 * Socket errors are kept per connection in Windows Sockets numbering
 * (10061 connection refused, 10060 timed out, 10054 reset, 11001 host not
 * found, ...) and read with zt_ip_getlasterror.  Only a live connection
 * reports 0.  A connection that ended keeps a non-zero error until a new
 * connection is made: 10054 when the register closed it (in order or with a
 * reset), the connect's error (10061, 10060, ...) when a reconnect failed,
 * 10060 when a send did not finish in time. */
#ifndef ZT_IP_H
#define ZT_IP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZTIP_BUILD)
#define ZTIP_API __attribute__((visibility("default")))
#else
#define ZTIP_API
#endif

#define ZT_IP_INFINITE 0xFFFFFFFFu

typedef struct ZtIpClient *ZtIpHandle;

/* Connects to host (dotted IPv4 text or a host name) at port.  A connect
 * that gets no answer gives up after 21 s with 10060; a refusal gives 10061
 * at once.  Returns a handle also when the connection failed:
 * zt_ip_getlasterror then tells why (0 means connected).  Close it with
 * zt_ip_close in every case.  Null only when memory ran out. */
ZTIP_API ZtIpHandle zt_ip_open(const char *host, uint16_t port);

/* Closes the connection, ends its receiving thread and frees the handle.
 * Returns promptly in every state (connected, never connected, lost, after a
 * failed reconnect); null is ignored.  Not while another thread is inside a
 * call on the same handle. */
ZTIP_API void zt_ip_close(ZtIpHandle client);

/* Replaces the receive buffer with one of `size` bytes (bytes held are lost).
 * Returns the new size, or 0 when size is 0 or negative (nothing changes) or
 * the buffer could not be made (the connection is then left without one and
 * receives nothing outside an exchange until a later call makes one). */
ZTIP_API int zt_ip_setbuffersize(ZtIpHandle client, int size);

/* Receive buffer size in bytes: 65536 unless changed. */
ZTIP_API int zt_ip_getbuffersize(ZtIpHandle client);

/* Last socket error of the connection (Windows Sockets number); 0 = the
 * connection is up.  After the connection ended the error stays (see the top
 * of this file), so a caller that tests it never goes on with a dead handle. */
ZTIP_API int zt_ip_getlasterror(ZtIpHandle client);

/* Sends length bytes without waiting for an answer and switches the reply
 * hold off.  Returns the bytes sent: fewer than length when a send error
 * stopped it; 0 for null data or a length of 0, and on a connection that has
 * ended (its error stays).
 *
 * A send that has not gone out whole after 10 s (a register that stops
 * reading) gives up with 10060: the connection is lost, and what was left
 * unsent is dropped with a reset, never delivered later. */
ZTIP_API int zt_ip_send(ZtIpHandle client, const void *data, int length);

/* Takes up to capacity received bytes without waiting.  Returns their count,
 * 0 when nothing is held or dst is null or capacity is 0. */
ZTIP_API int zt_ip_recv(ZtIpHandle client, void *dst, int capacity);

/* Sends the request and waits up to timeout ms for the reply.  Returns the
 * reply's byte count (at most capacity), or 0 when no reply came in time,
 * the connection was lost, or an argument was refused (null request or
 * reply, length or capacity 0: nothing is sent then).
 *
 * A register frame (EF BE, 32-bit little-endian payload length, CRC,
 * payload) is awaited whole, however the network cuts it up; only when the
 * time-out passes first, the connection closes or the frame is larger than
 * capacity does what came so far come back.  Bytes that are no frame are
 * returned as they arrive.
 *
 * The time-out covers the whole exchange: a reconnect (below), the send and
 * the wait for the reply.  A request that has not gone out whole when it
 * passes (a register that stops reading) gives 0 with 10060 and leaves the
 * connection stale.  Without a limit the send waits as long as the register
 * keeps the connection, and ends (0, 10054) when it closes it.
 *
 * Stale replies: an exchange that did not end with exactly one whole frame,
 * taken in full (no reply in time, a frame cut short, bytes that are no
 * frame, bytes behind the frame), leaves the connection stale, and so do
 * bytes nobody asked for (arriving between exchanges, or already waiting
 * when an exchange begins).  The next exchange on a stale connection
 * connects afresh before it sends, so such a reply can never be taken for a
 * later request's; that holds also when the register has closed or reset the
 * stale connection meanwhile.  That reconnect counts against the exchange's
 * time-out (an exchange without limit allows it the 21 s of a connect); when
 * it fails the connection is lost, the exchange returns 0 and
 * zt_ip_getlasterror tells why.  A live connection that the register closes
 * or resets is lost (10054): it is not reconnected.
 *
 * The stale connection is ended with a reset, so nothing of a request still
 * queued on this side reaches the register after the new connection.
 *
 * A reply carries no request number, so a register that answers once more
 * (a whole reply, then a second frame that arrives after the next request
 * went out) cannot be told from the true reply to that next request: the
 * caller gets it as its reply.  Likewise a request cannot be called back: one
 * that the register already took on a connection given up on may still be
 * carried out, even after a later request on the new connection. */
ZTIP_API int zt_ip_sendrecv(ZtIpHandle client, const void *request, int length, void *reply,
                            int capacity, uint32_t timeout);

#ifdef __cplusplus
}
#endif

#endif
