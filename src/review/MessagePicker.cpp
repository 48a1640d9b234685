// The short-message pick (see MessagePicker.h).
#include "review/MessagePicker.h"

namespace varzelun::review {

MessagePicker::MessagePicker() : m_generator(std::random_device{}()) {}

MessagePicker::MessagePicker(std::uint32_t seed) : m_generator(seed) {}

std::string MessagePicker::pick(database::CardDatabase& database) {
    database::DataSet& messages = database.PayamT;
    // 1. Reload the list, from the file now at the deck's path; the current row is the first message.
    database.ADOC.followPath();
    messages.reopen(database::MessageListStatement);
    // 2. Count it; with no rows there is no current row and the text is empty.
    const int count = messages.recordCount();
    if (count <= 0) {
        return {};
    }
    // 3. Draw a row uniformly among all of them and move there.
    std::uniform_int_distribution<int> draw(0, count - 1);
    for (int row = draw(m_generator); row > 0; --row) {
        messages.next();
    }
    return messages.fieldText("Jomle");
}

} // namespace varzelun::review
