/* Builds against the installed libraries only (their public headers as C) and
 * calls each of them once.  Exit status 0 when every answer is right. */
#include <ztutils.h>
#include <zt_ip.h>
#include <zt_korvela.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

/* A listening socket on 127.0.0.1 at a port of the system's choice; -1 on failure. */
static int listen_loopback(uint16_t *port) {
    struct sockaddr_in addr;
    socklen_t len = sizeof addr;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, (struct sockaddr *)&addr, &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

int main(void) {
    /* libztutils */
    char out[8];
    ByteFifo fifo = zt_buf_open(1, 4);
    check(fifo != 0, "zt_buf_open");
    check(zt_buf_add(fifo, "abcdef", 6) == 4, "zt_buf_add keeps only the free room");
    check(zt_buf_get(fifo, out, 8, 1) == 4 && memcmp(out, "abcd", 4) == 0, "zt_buf_get");
    zt_buf_close(fifo);
    check(zt_crc32("123456789", 9) == 0xCBF43926u, "zt_crc32");

    /* libztip: a connection to a listener of our own */
    uint16_t port = 0;
    int listener = listen_loopback(&port);
    check(listener >= 0, "loopback listener");
    if (listener >= 0) {
        ZtIpHandle client = zt_ip_open("127.0.0.1", port);
        check(client != 0 && zt_ip_getlasterror(client) == 0, "zt_ip_open");
        check(zt_ip_getbuffersize(client) == 65536, "zt_ip_getbuffersize");
        zt_ip_close(client);
        close(listener);
    }

    /* libztkorvela: a goods record through its register image and back */
    _KorvelaGoods goods, back;
    unsigned char image[256];
    memset(&goods, 0, sizeof goods);
    memset(&back, 0, sizeof back);
    goods.NUMBER = 7;
    goods.INTCODE = 1234;
    strcpy(goods.NAME, "Bread");
    strcpy(goods.BARCODE, "4600000000017");
    goods.DEPT = 2;
    goods.PRICE = 12.5;
    check(zt_korvela_pack_goods(image, &goods) == 0, "zt_korvela_pack_goods");
    check(zt_korvela_unpack_goods(&back, image) == 0, "zt_korvela_unpack_goods");
    check(back.NUMBER == 7 && back.INTCODE == 1234 && strcmp(back.NAME, "Bread") == 0 &&
              strcmp(back.BARCODE, "4600000000017") == 0 && back.DEPT == 2 && back.PRICE == 12.5,
          "goods round trip");

    if (failures == 0)
        printf("installed libraries work\n");
    return failures == 0 ? 0 : 1;
}
