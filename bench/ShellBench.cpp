// Timings of the desktop program, as a small timing program (it needs a display and whole processes,
// which Google Benchmark does not model). Run it through bench/shell-bench.sh, which gives it a
// private X server with a tray host.
//
//   shell_bench startup RUNS          process start to the window's first paint, RUNS fresh processes
//   shell_bench idle DECK SECONDS     resident memory hidden in the tray with DECK connected, then CPU
//                                     time and wake-ups (voluntary context switches) over SECONDS
//   shell_bench answer DECK ANSWERS   click on "درست گفتم" to the next card painted; batch ends apart
//
// DECK is copied to a temporary folder first; the copy is what gets written.
#include "ErrorGuard.h"
#include "Fonts.h"
#include "QtPrompts.h"
#include "QtTrayBackend.h"
#include "ResidentMemory.h"
#include "TForm1.h"
#include "TrayImages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace varzelun::shell;
using varzelun::bench::residentKilobytes;
using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The real dialogs, except that the file dialog answers with a fixed path.
class FixedFilePrompts final : public Prompts {
public:
    explicit FixedFilePrompts(QString path) : m_path(std::move(path)) {}
    QString chooseFile(QWidget*, const QString&, const QString&) override { return m_path; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return m_path; }
    bool confirm(QWidget* parent, const QString& caption, const QString& text) override {
        return m_real.confirm(parent, caption, text);
    }
    void showError(QWidget*, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        std::exit(1);
    }
    void showDetailedError(QWidget* parent, const QString& caption, const QString& text,
                           const QString& detail) override {
        showError(parent, caption, text + QStringLiteral("\n") + detail);
    }

private:
    QString m_path;
    QtPrompts m_real;
};

void setUpApplication() {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(windowIcon());
    addTahoma();
}

// Sees the first paint of the window or of any of its controls (the notebook covers the window, so
// the window itself is never painted).
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : m_window(window) {}
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedAt == 0 && target->isWidgetType() &&
            static_cast<QWidget*>(target)->window() == m_window)
            paintedAt = nowNs();
        return false;
    }
    QWidget* m_window;
    std::int64_t paintedAt = 0;
};

// The child of `startup`: what main() does, then reports when the window was first painted.
int startupChild(int argc, char** argv) {
    QApplication application(argc, argv);
    setUpApplication();
    TForm1 form(std::make_unique<QtPrompts>(), std::make_unique<QtTrayBackend>());
    FirstPaint watcher(&form);
    application.installEventFilter(&watcher);
    form.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (watcher.paintedAt != 0) {
            std::printf("%lld\n", static_cast<long long>(watcher.paintedAt));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    });
    poll.start(1);
    return QApplication::exec();
}

void printStats(const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    const double p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    std::printf("%-34s n=%-5zu median %8.2f %s  p95 %8.2f %s  min %8.2f  max %8.2f\n", what, values.size(), median,
                unit, p95, unit, values.front(), values.back());
}

int startup(const char* self, int runs) {
    std::vector<double> millis;
    for (int run = 0; run < runs; ++run) {
        int channel[2];
        if (pipe(channel) != 0)
            return 1;
        const std::int64_t start = nowNs();
        const pid_t child = fork();
        if (child == 0) {
            dup2(channel[1], STDOUT_FILENO);
            close(channel[0]);
            execl(self, self, "startup-child", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(channel[1]);
        char line[64] = {};
        const ssize_t got = read(channel[0], line, sizeof line - 1);
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got <= 0) {
            std::fprintf(stderr, "the child reported nothing\n");
            return 1;
        }
        millis.push_back(static_cast<double>(std::atoll(line) - start) / 1e6);
    }
    printStats("start-up to first paint", millis, "ms");
    return 0;
}

// A working copy of `deck` in `folder`.
QString copyDeck(const QString& deck, const QTemporaryDir& folder) {
    const QString copy = folder.filePath(QStringLiteral("deck.mdb"));
    if (!QFile::copy(deck, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(deck));
        std::exit(1);
    }
    return copy;
}

int idle(int argc, char** argv, const QString& deck, int seconds) {
    QApplication application(argc, argv);
    setUpApplication();
    QTemporaryDir folder;
    TForm1 form(std::make_unique<FixedFilePrompts>(copyDeck(deck, folder)), std::make_unique<QtTrayBackend>());
    form.show();
    QTimer::singleShot(200, &form, [&] {
        form.Button1Click();
        form.close();
        std::printf("tray available: %s; review timer %u ms, message timer %u ms\n",
                    form.CoolTrayIcon1->available() ? "yes" : "no", form.Timer->interval(), form.Timer1->interval());
    });
    // Let start-up work settle before measuring.
    QTimer::singleShot(3000, &form, [&] {
        std::printf("resident memory, idle in the tray:  %.1f MB\n", static_cast<double>(residentKilobytes()) / 1024.0);
        std::fflush(stdout);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer clock;
        clock.start();
        // The measuring window ends on a sleep, not on a Qt timer, so it adds no wake-up of its own.
        QTimer::singleShot(std::chrono::seconds(seconds), Qt::PreciseTimer, &form, [&, before, clock] {
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            const auto cpu = [](const rusage& usage) {
                return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            };
            const double elapsed = static_cast<double>(clock.elapsed());
            std::printf("over %.0f s idle: CPU %.1f ms (%.4f%%), %ld voluntary and %ld involuntary context switches "
                        "(the end of the measurement is one)\n",
                        elapsed / 1e3, cpu(after) - cpu(before), (cpu(after) - cpu(before)) / elapsed * 100.0,
                        after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw);
            QCoreApplication::exit(0);
        });
    });
    return QApplication::exec();
}

int answer(int argc, char** argv, const QString& deck, int answers) {
    QApplication application(argc, argv);
    setUpApplication();
    QTemporaryDir folder;
    TForm1 form(std::make_unique<FixedFilePrompts>(copyDeck(deck, folder)), std::make_unique<QtTrayBackend>());
    form.show();
    QElapsedTimer connecting;
    connecting.start();
    form.Button1Click();
    std::printf("connecting (open, settings, due order of %d cards): %lld ms\n", form.cardDatabase().QBT.recordCount(),
                static_cast<long long>(connecting.elapsed()));
    std::vector<double> next;
    std::vector<double> batchEnds;
    for (int i = 0; i < answers; ++i) {
        if (!form.isVisible())
            form.Show1Click();
        form.Button2Click();
        form.repaint();
        QCoreApplication::processEvents();
        const std::int64_t start = nowNs();
        form.BitBtn1->click();
        // The next card is on the screen once the window has painted it.
        if (form.isVisible())
            form.repaint();
        const double millis = static_cast<double>(nowNs() - start) / 1e6;
        (form.review().batchCounter() == 0 ? batchEnds : next).push_back(millis);
    }
    printStats("click to the next card", next, "ms");
    if (!batchEnds.empty())
        printStats("click ending a batch (with reload)", batchEnds, "ms");
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: shell_bench startup RUNS | idle DECK SECONDS | answer DECK ANSWERS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "startup-child") == 0)
        return startupChild(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "startup") == 0)
        return startup(argv[0], std::max(1, std::atoi(argv[2])));
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0)
        return idle(argc, argv, QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])));
    if (argc == 4 && std::strcmp(argv[1], "answer") == 0)
        return answer(argc, argv, QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])));
    return usage();
}
