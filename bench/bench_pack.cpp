// kestrix-pack against the sqlite3 shell importing the same CSV into a new file database:
// wall time and peak memory (through /usr/bin/time) of each child, for 150,000 x 30 and for a third
// of the rows to show that kestrix-pack's memory does not grow with the number of rows.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// The child runs under /usr/bin/time, which reports its peak resident size: a child spawned
// straight from here would inherit this process's own peak through exec.
Run spawnAndWait(const std::vector<std::string>& command, const std::string& memoryFile) {
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", memoryFile};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // What the child prints goes to a file of the benchmark's own folder.
    const std::string outputFile = memoryFile + ".out";
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run r;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (FILE* m = std::fopen(memoryFile.c_str(), "r")) {
        if (std::fscanf(m, "%ld", &r.peakKiB) != 1) {
            r.peakKiB = -1;
        }
        std::fclose(m);
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// The median of three runs by time; the peak memory is the largest seen.
Run measure(const std::vector<std::string>& argv, const std::string& removeFirst,
            const std::string& memoryFile) {
    std::vector<Run> runs;
    for (int i = 0; i < 3; ++i) {
        std::remove(removeFirst.c_str());
        runs.push_back(spawnAndWait(argv, memoryFile));
    }
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run m = runs[1];
    for (const Run& r : runs) {
        m.peakKiB = std::max(m.peakKiB, r.peakKiB);
        m.status = std::max(m.status, r.status);
    }
    return m;
}

// Results-like rows: ids, statistics, identifiers and annotation text, from a fixed seed.
void writeCsv(const std::string& path, int rows) {
    std::mt19937_64 rng(20061218);
    std::uniform_real_distribution<double> stat(-8.0, 8.0);
    std::uniform_int_distribution<int> pick(0, 99999);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string line = "ID";
    for (int c = 1; c < 30; ++c) {
        line += c < 12   ? ",Stat" + std::to_string(c)
                : c < 20 ? ",Count" + std::to_string(c)
                         : ",Annotation" + std::to_string(c);
    }
    line += "\n";
    char buf[64];
    for (int r = 1; r <= rows; ++r) {
        line += std::to_string(r);
        for (int c = 1; c < 30; ++c) {
            line += ',';
            if (c < 12) {
                std::snprintf(buf, sizeof buf, "%.6g", stat(rng));
                line += buf;
            } else if (c < 20) {
                line += std::to_string(pick(rng));
            } else if (pick(rng) % 13 != 0) {
                line +=
                    "gene product " + std::to_string(pick(rng)) + " of family " + std::to_string(c);
            }
        }
        line += '\n';
        if (line.size() > (1 << 20)) {
            std::fwrite(line.data(), 1, line.size(), f);
            line.clear();
        }
    }
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string pack = KESTRIX_BIN_DIR "/kestrix-pack";
    std::printf(
        "bench_pack: kestrix-pack vs sqlite3 .import --csv (new file database), median of 3\n");
    Run small;
    bool ok = true;
    for (const int rows : {50000, 150000}) {
        const std::string csv = root + "/Results.csv";
        writeCsv(csv, rows);
        const std::string mdb = root + "/out.mdb", db = root + "/out.db";
        const Run p = measure({pack, mdb, csv}, mdb, root + "/memory");
        const Run s =
            measure({"sqlite3", db, ".import --csv " + csv + " Results"}, db, root + "/memory");
        if (p.status != 0 || s.status != 0) {
            std::fprintf(stderr, "a run failed (kestrix-pack %d, sqlite3 %d)\n", p.status,
                         s.status);
            return 1;
        }
        std::printf(
            "%7d rows x 30: kestrix-pack %.3f s, %ld KiB peak | sqlite3 %.3f s, %ld KiB peak | "
            "time ratio %.2f (target <= 1.0) %s\n",
            rows, p.seconds, p.peakKiB, s.seconds, s.peakKiB, p.seconds / s.seconds,
            p.seconds <= s.seconds ? "ok" : "MISSED");
        ok &= p.seconds <= s.seconds;
        if (rows == 50000) {
            small = p;
        } else {
            std::printf("kestrix-pack peak memory 150,000 / 50,000 rows: %.2f (flat when near 1)\n",
                        double(p.peakKiB) / double(small.peakKiB));
        }
        std::remove(csv.c_str());
    }
    return ok ? 0 : 1;
}
