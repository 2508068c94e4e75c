// From exec to the first painted content handed to the window system: the program itself
// (`tolvan-oplo --preview`, up to the flush of the first frame Home painted in) against a Qt Widgets program of nothing but an empty window of the same
// size (the backing store each fills grows with it). Each run is a fresh process started with
// posix_spawn, so the parent's own fork is not counted; a small library preloaded into each
// (firstpaint/Probe.cpp) reports the flush of that frame and ends the process. Every kind is started
// in turn several times, and the fastest of each is compared (the median beside it).
// Goal: the preview within 1.5x the bare window. The same bare window with one line of text
// is printed beside it: the part of every start-up that reading the fonts costs.

#include "BenchTiming.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Kind {
    const char *name;
    std::vector<std::string> command;
    std::string target; // the class whose first paint counts; empty for the window's
    std::vector<double> runs;
};

// Milliseconds from just before the spawn to the first flush the probe saw, or -1.
double run(const Kind &kind, const QString &home)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        bool ours = false;
        for (const char *name : {"LD_PRELOAD=", "OPLO_PROBE_TARGET=", "OPLO_BENCH_STARTED_NS=",
                                 "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME="})
            ours = ours || text.starts_with(name);
        if (!ours)
            environment.emplace_back(text);
    }
    // A home of its own: every run starts as a first start, and nothing is left in ~.
    const std::string folder = home.toStdString();
    environment.push_back("LD_PRELOAD=" OPLO_FIRSTPAINT_PROBE);
    environment.push_back("OPLO_PROBE_TARGET=" + kind.target);
    environment.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    environment.push_back("XDG_DATA_HOME=" + folder + "/data");
    environment.push_back("XDG_CACHE_HOME=" + folder + "/cache");

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char *> arguments;
    for (const std::string &argument : kind.command)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);

    environment.push_back("OPLO_BENCH_STARTED_NS=" + std::to_string(monotonicNs()));
    std::vector<char *> variables;
    for (const std::string &variable : environment)
        variables.push_back(const_cast<char *>(variable.c_str()));
    variables.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[256];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, size_t(got));
        waitpid(child, nullptr, 0);
    }
    close(pipeEnds[0]);
    // The probe's line is the last the child wrote.
    const size_t lineStart = output.find_last_of('\n', output.size() > 1 ? output.size() - 2 : 0);
    const char *line = output.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1);
    char *end = nullptr;
    const long long ns = std::strtoll(line, &end, 10);
    if (spawned != 0 || end == line || ns <= 0)
        return -1;
    return ns / 1e6;
}

} // namespace

int main()
{
    QTemporaryDir home;
    if (!home.isValid()) {
        std::printf("first paint: no temporary folder\n");
        return 1;
    }
    std::vector<Kind> kinds{
        {"bare", {OPLO_BARE_WINDOW}, {}, {}},
        {"text", {OPLO_BARE_WINDOW, "text"}, {}, {}},
        {"preview", {OPLO_PROGRAM, "--preview"}, "OverviewView", {}},
    };
    // A first round warms what every start reads; it is not counted. On Xvfb it matters: the
    // first window a display shows paints about 40 ms sooner than every later one.
    for (int round = 0; round <= 15; ++round) {
        for (Kind &kind : kinds) {
            if (const double ms = run(kind, home.path()); ms >= 0 && round > 0)
                kind.runs.push_back(ms);
        }
    }
    for (const Kind &kind : kinds) {
        if (kind.runs.empty()) {
            std::printf("first paint: %s never painted\n", kind.name);
            return 1;
        }
    }
    const auto &bare = kinds[0].runs;
    const auto &text = kinds[1].runs;
    const auto &preview = kinds[2].runs;
    const auto figure = [](const std::vector<double> &runs) {
        return QStringLiteral("%1 ms (median %2)")
            .arg(BenchTiming::best(runs), 0, 'f', 1)
            .arg(BenchTiming::median(runs), 0, 'f', 1)
            .toStdString();
    };
    const double bareMs = BenchTiming::best(bare);
    const double textMs = BenchTiming::best(text);
    const double previewMs = BenchTiming::best(preview);
    std::printf("bare window first frame flushed: %s\n", figure(bare).c_str());
    std::printf("bare window with one line of text: %s, %.2fx the bare window\n",
                figure(text).c_str(), textMs / bareMs);
    std::printf("preview first content flushed: %s\n", figure(preview).c_str());
    std::printf("ratio: %.2fx (goal <= 1.5x; medians %.2fx); %.2fx the window with text\n",
                previewMs / bareMs, BenchTiming::median(preview) / BenchTiming::median(bare),
                previewMs / textMs);
    return 0;
}
