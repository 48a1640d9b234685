// The window's data-bound controls: each shows the display text of one column of its data set's
// current row, empty when the data set is closed or has no row, and follows the data set as it opens,
// closes and moves. Texts from the card database are always shown as plain text.
//
// Binding a control also registers its column with the data set, which checks it at every opening.
#pragma once

#include "database/DataSet.h"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QString;
class QWidget;

namespace varzelun::shell {

class BoundControls final : public database::DataSetListener {
public:
    BoundControls() = default;
    ~BoundControls() override;
    BoundControls(const BoundControls&) = delete;
    BoundControls& operator=(const BoundControls&) = delete;

    void bind(QLabel* label, database::DataSet& dataSet, const char* column);
    void bind(QPlainTextEdit* memo, database::DataSet& dataSet, const char* column);
    void bind(QLineEdit* edit, database::DataSet& dataSet, const char* column);

    void dataSetChanged(const database::DataSet& dataSet) override;

private:
    struct Binding {
        const database::DataSet* dataSet;
        std::string column;
        std::function<void(const QString&)> show;
    };
    void add(QWidget* control, database::DataSet& dataSet, const char* column,
             std::function<void(const QString&)> show);

    std::vector<Binding> m_bindings;
    std::vector<database::DataSet*> m_dataSets;
};

} // namespace varzelun::shell
