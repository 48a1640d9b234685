/*
 * Runs a step on a worker thread while a nested event loop keeps the GUI thread going. The two
 * sides share only atomics and the stored exception: the worker writes the counts, a timer on the
 * GUI thread carries them to the dialog, and the cancel flag goes the other way.
 */
#include "LongTask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace varzelun::shell {

namespace {

constexpr int ShowAfterMs = 500;
constexpr int PollMs = 50;

} // namespace

void runLongTask(QWidget* parent, const QString& label, const std::function<void(const TaskProgress&)>& step) {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::exception_ptr failure;

    // Runs on the worker. Cancel only makes it return false; the step itself has to stop.
    const TaskProgress progress = [&](std::size_t now, std::size_t all) {
        done = now;
        total = all;
        return !cancel.load();
    };

    QProgressDialog dialog(label, QCoreApplication::translate("varzelun::shell::LongTask", "Cancel"), 0, 0, parent);
    dialog.setObjectName(QStringLiteral("progress"));
    dialog.setLayoutDirection(Qt::RightToLeft); // its label and button are Persian (the cards window's catalogue)
    dialog.setAccessibleName(label);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(ShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);

    // The window's own controls take no input meanwhile; the dialog, a child window, stays enabled.
    QList<QWidget*> disabled;
    if (parent != nullptr) {
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Only controls that were enabled are noted, so one already disabled stays so
            // afterwards.
            if (!child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                disabled << child;
            }
        }
    }

    QEventLoop loop;
    std::thread worker([&] {
        try {
            step(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        const std::size_t all = total.load();
        if (all > 0) {
            // A progress bar counts in int; large counts are shown in thousandths.
            dialog.setMaximum(1000);
            // With 250 of 2000 done the bar stands at 125. Until a total is known the range 0 to 0
            // shows a busy bar.
            dialog.setValue(static_cast<int>(done.load() * 1000 / all));
        }
        if (dialog.wasCanceled())
            cancel = true;
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { cancel = true; });
    poll.start(PollMs);
    // If the worker ends just after this check, its queued quit() still waits for the loop and
    // ends it.
    if (!finished.load())
        loop.exec();
    worker.join();
    poll.stop();
    dialog.close();
    for (QWidget* child : disabled)
        child->setEnabled(true);
    // Read after join(), so the worker's write is complete, and thrown once the controls work
    // again.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace varzelun::shell
