// The library's exported functions and its list of open connections.

#include "zt_ip.h"

#include "Ipclient.h"

#include <algorithm>
#include <list>
#include <mutex>

namespace {

// Created when the library is loaded and emptied when it is unloaded.  POSIX
// sockets need no start-up or clean-up call, so that is all there is to do.
struct ClientList {
    ClientList() = default;
    ~ClientList() {
        std::lock_guard guard(mutex);
        clients.clear();
    }
    // Opens and closes from several threads must not tear the list.
    std::mutex mutex;
    std::list<IpClient*> clients;
};

ClientList clientList;

IpClient* ToClient(ZtIpHandle handle) {
    return reinterpret_cast<IpClient*>(handle);
}
ZtIpHandle ToHandle(IpClient* client) {
    return reinterpret_cast<ZtIpHandle>(client);
}

} // namespace

extern "C" {

ZtIpHandle zt_ip_open(const char* host, uint16_t port) {
    // Only running out of memory gives a null handle; no exception leaves
    // the library.
    IpClient* client = nullptr;
    try {
        client = new IpClient;
        client->Connect(host, port);
        std::lock_guard guard(clientList.mutex);
        clientList.clients.push_back(client);
    } catch (...) {
        delete client;
        return nullptr;
    }
    return ToHandle(client);
}

void zt_ip_close(ZtIpHandle handle) {
    IpClient* client = ToClient(handle);
    if (!client)
        return;
    client->Disconnect();
    {
        std::lock_guard guard(clientList.mutex);
        clientList.clients.remove(client);
    }
    client->Close();
    delete client;
}

int zt_ip_setbuffersize(ZtIpHandle handle, int size) {
    return handle ? ToClient(handle)->SetBufferSize(size) : 0;
}

int zt_ip_getbuffersize(ZtIpHandle handle) {
    return handle ? ToClient(handle)->BufferSize() : 0;
}

int zt_ip_getlasterror(ZtIpHandle handle) {
    return handle ? ToClient(handle)->LastError() : 0;
}

int zt_ip_send(ZtIpHandle handle, const void* data, int length) {
    if (!handle || !data || length <= 0)
        return 0;
    return ToClient(handle)->SendData(data, length, 0, false);
}

int zt_ip_recv(ZtIpHandle handle, void* dst, int capacity) {
    if (!handle || !dst || capacity <= 0)
        return 0;
    return ToClient(handle)->TakeData(dst, capacity);
}

int zt_ip_sendrecv(ZtIpHandle handle, const void* request, int length, void* reply, int capacity,
                   uint32_t timeout) {
    if (!handle || !request || !reply || length <= 0 || capacity <= 0)
        return 0;
    return ToClient(handle)->Exchange(request, length, reply, capacity, timeout);
}

} // extern "C"
