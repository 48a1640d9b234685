// Runs a long step of the deck library (an import, a new deck) on a worker thread while the
// window stays responsive, with a progress bar and Cancel once it has run for half a second.
//
//   runLongTask(window, label, [&](const TaskProgress& progress) {
//       deck::importWords(deck, list, false, progress);   // progress(done, total): false cancels
//   });
//
// The step must not touch widgets or objects the GUI thread uses. What it throws is thrown again on
// the GUI thread once it has ended; the controls of `parent` are disabled meanwhile, so nothing else starts.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>

class QWidget;

namespace varzelun::shell {

using TaskProgress = std::function<bool(std::size_t done, std::size_t total)>;

void runLongTask(QWidget* parent, const QString& label, const std::function<void(const TaskProgress&)>& step);

} // namespace varzelun::shell
