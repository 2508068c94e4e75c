// From exec to the first painted content handed to the window system: the program itself
// (`tolvan-oplo --preview`, up to the flush of the first frame Home painted in) against a Qt Widgets program of nothing but an empty window of the same
// size (the backing store each fills grows with it). Each run is a fresh process started with
// posix_spawn, so the parent's own fork is not counted; a small library preloaded into each
// (firstpaint/Probe.cpp) reports the flush of that frame and ends the process. Every kind is started
// in turn in each round, and the ratio of the preview to the bare window is taken round by
// round; the goal is judged on the median of those ratios (the best beside it).
// Goal: the preview within 1.5x the bare window. The same bare window with one line of text
// is printed beside it: the part of every start-up that reading the fonts costs.
// With OPLO_FIRSTPAINT_BASELINE naming another build's tolvan-oplo, that program's preview is
// timed in the same rounds and the ratio of this build's to it printed.

#include "BenchTiming.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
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
    const char *baseline = std::getenv("OPLO_FIRSTPAINT_BASELINE");
    if (baseline && *baseline)
        kinds.push_back({"baseline", {baseline, "--preview"}, "OverviewView", {}});
    // A first round warms what every start reads; it is not counted. On Xvfb it matters: the
    // first window a display shows paints about 40 ms sooner than every later one. A round in
    // which any kind failed to paint is left out whole, so the ratios stay paired.
    constexpr int rounds = 24;
    int failed = 0;
    for (int round = 0; round <= rounds; ++round) {
        std::vector<double> times;
        for (Kind &kind : kinds)
            times.push_back(run(kind, home.path()));
        if (round == 0)
            continue;
        if (std::find_if(times.begin(), times.end(), [](double ms) { return ms < 0; }) !=
            times.end()) {
            ++failed;
            continue;
        }
        for (size_t i = 0; i < kinds.size(); ++i)
            kinds[i].runs.push_back(times[i]);
    }
    if (kinds[0].runs.empty()) {
        std::printf("first paint: no round in which every kind painted\n");
        return 1;
    }
    const auto &bare = kinds[0].runs;
    const auto &text = kinds[1].runs;
    const auto &preview = kinds[2].runs;
    const auto figure = [](const std::vector<double> &runs) {
        return BenchTiming::figure(runs, 1).toStdString();
    };
    const std::vector<double> previewRatios = BenchTiming::ratios(preview, bare);
    const double ratio = BenchTiming::median(previewRatios);
    std::printf("%zu rounds, each kind in turn in each%s\n", bare.size(),
                failed ? QStringLiteral(" (%1 left out: a kind did not paint)")
                             .arg(failed)
                             .toStdString()
                             .c_str()
                       : "");
    std::printf("bare window first frame flushed: %s\n", figure(bare).c_str());
    std::printf("bare window with one line of text: %s, %s the bare window\n",
                figure(text).c_str(),
                BenchTiming::ratioFigure(BenchTiming::ratios(text, bare)).toStdString().c_str());
    std::printf("preview first content flushed: %s\n", figure(preview).c_str());
    if (kinds.size() > 3)
        std::printf("baseline preview (%s): %s; this build's to it, round by round: %s\n",
                    baseline, figure(kinds[3].runs).c_str(),
                    BenchTiming::ratioFigure(BenchTiming::ratios(preview, kinds[3].runs))
                        .toStdString()
                        .c_str());
    // The goal is on a display, as a user starts the program; without one (the offscreen
    // platform paints into memory and flushes nothing) the figures are only printed.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool onDisplay = !platform || std::string_view(platform) != "offscreen";
    std::printf("ratio to the bare window, round by round: %s, %s%s; %s the window "
                "with text\n",
                BenchTiming::ratioFigure(previewRatios).toStdString().c_str(),
                onDisplay ? "goal <= 1.5x" : "offscreen, the goal is judged on a display",
                !onDisplay || ratio <= 1.5 ? "" : " OVER the goal",
                BenchTiming::ratioFigure(BenchTiming::ratios(preview, text)).toStdString().c_str());
    return 0;
}
