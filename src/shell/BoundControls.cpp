/*
 * Each bind overload wraps its control's setter in a callback; add() stores it with the data set
 * and column and runs it once. Later notifications rerun the callbacks of the data set that
 * changed.
 */
#include "BoundControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace varzelun::shell {

// The data sets hold a pointer to this object, so they must outlive it.
BoundControls::~BoundControls() {
    for (database::DataSet* dataSet : m_dataSets)
        dataSet->removeListener(this);
}

void BoundControls::bind(QLabel* label, database::DataSet& dataSet, const char* column) {
    // QLabel's default format detection would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    add(label, dataSet, column, [label](const QString& text) { label->setText(text); });
}

void BoundControls::bind(QPlainTextEdit* memo, database::DataSet& dataSet, const char* column) {
    add(memo, dataSet, column, [memo](const QString& text) {
        // setPlainText resets cursor and undo history, so unchanged text is left alone.
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
    });
}

void BoundControls::bind(QLineEdit* edit, database::DataSet& dataSet, const char* column) {
    add(edit, dataSet, column, [edit](const QString& text) { edit->setText(text); });
}

void BoundControls::add(QWidget* control, database::DataSet& dataSet, const char* column,
                        std::function<void(const QString&)> show) {
    dataSet.bindField(control->objectName().toStdString(), column);
    // Listen once per data set: two controls on one set give two bindings but one registration.
    if (std::find(m_dataSets.begin(), m_dataSets.end(), &dataSet) == m_dataSets.end()) {
        m_dataSets.push_back(&dataSet);
        dataSet.addListener(this);
    }
    m_bindings.push_back({&dataSet, column, std::move(show)});
    m_bindings.back().show(QString::fromStdString(dataSet.fieldText(column)));
}

void BoundControls::dataSetChanged(const database::DataSet& dataSet) {
    for (const Binding& binding : m_bindings) {
        if (binding.dataSet == &dataSet)
            binding.show(QString::fromStdString(dataSet.fieldText(binding.column)));
    }
}

} // namespace varzelun::shell
