// korvela-sim: the simulated register as a program, for trying the utility
// by hand.  Listens on 127.0.0.1 only.
#include "SimRegister.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>
#include <signal.h>

namespace {

// Prints the option summary to the given stream: stdout when help is asked for, stderr after a bad
// option.
void usage(FILE* out) {
    std::fprintf(out,
                 "usage: korvela-sim [options]\n"
                 "  --port N             TCP port on 127.0.0.1 (default 8080; 0 = any free port)\n"
                 "  --goods-blocks N     blocks of the goods region (default 500 = 2000 records)\n"
                 "  --shift-blocks N     blocks of the shift-summary region (default 64)\n"
                 "  --operlog-blocks N   blocks of the operation-log region (default 256)\n"
                 "  --settings-blocks N  blocks of the settings region (default 9)\n"
                 "  --fiscal-blocks N    blocks of the fiscal region (default 1)\n"
                 "  --delay-us N         answer every request after N microseconds (default 0)\n"
                 "A difficult register (requests are numbered from 1 over all connections):\n"
                 "  --split-at N         send every reply longer than N bytes in two pieces,\n"
                 "                       cut after its first N bytes (default 0 = whole)\n"
                 "  --split-pause-ms N   pause between the pieces of a reply (default 1)\n"
                 "  --late-every N       answer every Nth request late (default 0 = none)\n"
                 "  --late-ms N          how much later (default 1000)\n"
                 "  --silent-every N     leave every Nth request unanswered (default 0 = none)\n"
                 "  --empty              do not seed sample records\n"
                 "  --help               this text\n"
                 "A region of 0 blocks is left out of the memory map.  Stop with Ctrl+C.\n");
}

bool parse_number(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    // strtoul sets errno only on overflow, so a value left over from an earlier call would wrongly
    // reject a good number.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // The text must be digits only and within max. For example, "80x" stops at 'x' so *end is not
    // '\0', and "70000" for --port exceeds 65535. On failure *out keeps its default.
    if (errno != 0 || end == text || *end != '\0' || v > max || text[0] == '-')
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long port = 8080, goods = 500, shifts = 64, operlog = 256, settings = 9, fiscal = 1,
                  delay = 0, split_at = 0, split_pause = 1, late_every = 0, late_ms = 1000,
                  silent_every = 0;
    bool seed = true;
    struct Option {
        const char* name;
        unsigned long* value;
        unsigned long max;
    };
    // Each option is bound to its variable and upper bound, and the name is matched exactly by the
    // loop below.
    const Option options[] = {{"--port", &port, 65535},
                              {"--goods-blocks", &goods, 16000},
                              {"--shift-blocks", &shifts, 16000},
                              {"--operlog-blocks", &operlog, 16000},
                              {"--settings-blocks", &settings, 256},
                              {"--fiscal-blocks", &fiscal, 256},
                              {"--delay-us", &delay, 10000000},
                              {"--split-at", &split_at, 1000000},
                              {"--split-pause-ms", &split_pause, 60000},
                              {"--late-every", &late_every, 1000000},
                              {"--late-ms", &late_ms, 600000},
                              {"--silent-every", &silent_every, 1000000}};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--empty") {
            seed = false;
            continue;
        }
        const Option* opt = nullptr;
        for (const auto& o : options)
            if (a == o.name)
                opt = &o;
        // An unknown name, an option given last with no value, and a bad number all end the
        // program with status 2.
        if (!opt || i + 1 >= argc || !parse_number(argv[i + 1], opt->max, opt->value)) {
            std::fprintf(stderr, "korvela-sim: bad option or value: %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
        // Steps over the value just consumed, so it is not read as an option name.
        ++i;
    }
    // Regions start at block 1 and follow one another, so the highest block is the sum of the
    // counts. With the defaults that is 500+64+256+9+1 = 830, and 831 blocks with block 0.
    if (goods + shifts + operlog + settings + fiscal + 1 > 65535) {
        std::fprintf(stderr, "korvela-sim: the regions do not fit in 65535 blocks\n");
        return 2;
    }

    korvela_sim::Layout layout;
    // Block 0 belongs to no region. With the defaults the blocks are: fiscal 1..1, settings 2..10,
    // shifts 11..74, operlog 75..330, goods 331..830.
    uint16_t next = 1;
    auto add = [&](uint16_t type, unsigned long count) {
        // A region of 0 blocks gets no entry, so every listed region has at least one block and
        // first+count-1 in the printout is never below first.
        if (count == 0)
            return;
        layout.entries.push_back({type, next, uint16_t(count)});
        next = uint16_t(next + count);
    };
    add(korvela_sim::kRegionFiscal, fiscal);
    add(korvela_sim::kRegionSettings, settings);
    add(korvela_sim::kRegionShifts, shifts);
    add(korvela_sim::kRegionOperlog, operlog);
    add(korvela_sim::kRegionGoods, goods);

    // Ctrl+C and SIGTERM are taken by sigwait below; block them before the
    // register's threads start so that none of those threads catches them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    korvela_sim::SimRegister reg(layout);
    if (seed)
        korvela_sim::seed_sample_data(reg);
    korvela_sim::Rules rules;
    // Behaviour::split replaces all of rules.base, so the delay has to be set after it, or the
    // assignment would undo it.
    if (split_at > 0)
        rules.base =
            korvela_sim::Behaviour::split({split_at}, std::chrono::milliseconds(split_pause));
    rules.base.delay = std::chrono::microseconds(delay);
    // A value of 0 in late_every or silent_every leaves those requests answered as usual.
    rules.late_every = late_every;
    rules.late_by = std::chrono::milliseconds(late_ms);
    rules.silent_every = silent_every;
    reg.set_rules(rules);
    // With port 0 the system picks a free port, and reg.port() below reports the port actually
    // bound.
    if (!reg.start(uint16_t(port))) {
        std::fprintf(stderr, "korvela-sim: cannot listen on 127.0.0.1:%lu: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("korvela-sim: listening on 127.0.0.1:%u (%u blocks)\n", reg.port(),
                reg.total_blocks());
    for (const auto& e : layout.entries)
        std::printf("  region %u: blocks %u..%u\n", e.type, e.first, e.first + e.count - 1);
    // Flushed before waiting, so the listening line reaches a pipe or file at once and not only
    // when the program ends.
    std::fflush(stdout);
    int sig = 0;
    // The main thread sleeps here until SIGINT or SIGTERM. Because those signals were blocked
    // before start, they are delivered to this wait and not to a register thread.
    sigwait(&stop_signals, &sig);
    // Only after the register is stopped are the totals printed, and the program exits with 0.
    reg.stop();
    std::printf("korvela-sim: %zu connections, %zu requests\n", reg.connections(),
                reg.received_count());
    return 0;
}
