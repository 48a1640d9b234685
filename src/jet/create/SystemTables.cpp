// The system tables' definitions and rows (see SystemTables.h).
#include "SystemTables.h"

#include <string>
#include <string_view>
#include <utility>

namespace varzelun::jet::writer {

namespace {

// A system-table column as the engine defines it.
ColumnLayout systemColumn(const char* name, ColumnType type) {
    ColumnLayout column;
    column.name = name;
    column.type = type;
    column.sortOrder = true;
    column.length = fixedLength(type);
    // A length of zero from fixedLength marks a type stored with variable length. Such a column
    // goes without FixedFlag and gets its maximum length below.
    if (column.length != 0) {
        column.flags = format::column::SystemFlag | format::column::UpdatableFlag | format::column::FixedFlag;
    } else {
        column.flags = format::column::SystemFlag | format::column::UpdatableFlag;
        // 510 bytes are 255 characters of two bytes each, matching maxChars. Other variable types,
        // such as Memo and Ole, keep length 0.
        column.length = (type == ColumnType::Text || type == ColumnType::Binary) ? 510 : 0;
        column.maxChars = 255;
    }
    return column;
}

ColumnLayout securityIdColumn(const char* name) {
    auto column = systemColumn(name, ColumnType::Binary);
    // Replaces the flags rather than adding to them, while the length of 510 set by systemColumn
    // stays.
    column.flags = format::column::SecurityIdFlag | format::column::SystemFlag | format::column::UpdatableFlag;
    return column;
}

// The engine sets both cascade bytes of its own indexes to 04.
constexpr std::uint8_t SystemIndexCascade = 0x04;

// The values fill IndexLayout in the order of its members. `flags` and `kind` have the same type,
// so swapping them in a call would still compile.
IndexLayout systemIndex(const char* name, std::vector<std::uint16_t> columns, std::uint8_t flags, std::uint8_t kind) {
    return IndexLayout{name, std::move(columns), flags, kind, SystemIndexCascade};
}

// `tdefPage` is chosen by the caller, not allocated: writeEmptyDatabase reserves pages 0 to 6
// before it places anything, so the number must be one of the pages set aside there for
// definitions. layOut runs last, when the columns, indexes and page are in place.
TableLayout systemTable(const char* name, std::vector<ColumnLayout> columns, std::vector<IndexLayout> indexes,
                        std::uint32_t tdefPage) {
    TableLayout table;
    table.name = name;
    table.system = true;
    table.columns = std::move(columns);
    table.indexes = std::move(indexes);
    table.tdefPage = tdefPage;
    layOut(table);
    return table;
}

// Owners and permission holders: the SIDs the engine writes for its own objects.
namespace sid {
// The lengths are explicit, so the views cover exactly two raw bytes whatever their values. They
// are binary data for the Owner and SID columns, not text.
constexpr std::string_view OwnerSystem{"\x65\x89", 2};
constexpr std::string_view Admins{"\x64\x8B", 2};
constexpr std::string_view Users{"\x65\x8B", 2};
constexpr std::string_view Creator{"\x65\x8E", 2};
} // namespace sid

// A Long column's value from the unsigned number the catalog names it by.
std::int64_t longValue(std::uint32_t value) {
    // Long is a signed 32-bit type, so numbers with the top bit set must turn negative: 0x80000002
    // becomes -2147483646, while 2 stays 2. Widening the unsigned number directly would give
    // 2147483650, which a Long cannot hold.
    return std::int64_t{static_cast<std::int32_t>(value)};
}

// Id, ParentId, Name, Type, DateCreate, DateUpdate, Owner, Flags, then nine nulls.
std::vector<Value> catalogRow(std::uint32_t id, std::uint32_t parent, const std::string& name, std::int64_t type,
                              std::string_view owner, std::uint32_t flags, double created) {
    // One value for each of the 17 columns of MSysObjects, with the position as column number. A
    // column added to or moved in systemTables() must be followed here.
    std::vector<Value> row(17);
    row[0] = Value::ofInteger(longValue(id));
    row[1] = Value::ofInteger(longValue(parent));
    row[2] = Value::ofText(name);
    row[3] = Value::ofInteger(type);
    row[4] = Value::ofDateTime(created);
    row[5] = Value::ofDateTime(created);
    row[6] = Value::ofBytes(std::string(owner));
    row[7] = Value::ofInteger(longValue(flags));
    return row;
}

// ObjectId, SID, ACM, FInheritable.
std::vector<Value> ace(std::uint32_t object, std::string_view holder, std::uint32_t rights, bool inheritable) {
    // The order follows the columns of MSysACEs in systemTables(). The Boolean column is given as
    // an integer, 1 or 0.
    return {Value::ofInteger(longValue(object)), Value::ofBytes(std::string(holder)),
            Value::ofInteger(longValue(rights)), Value::ofInteger(inheritable ? 1 : 0)};
}

} // namespace

// The tables take pages 2 to 5 in this order, and NewTables reads the first two back from TdefPage
// and the page after it. Their 2 + 1 + 1 + 3 = 7 indexes get the root pages 7 to 13. Each index or
// long-value column added here also needs rows on the one usage-map page that all four tables
// share, and writeEmptyDatabase throws when they no longer fit.
std::vector<TableLayout> systemTables() {
    using T = ColumnType;
    const std::uint8_t uniqueIndex = format::realIndex::AlwaysFlag | format::realIndex::UniqueFlag;
    const std::uint8_t primaryKey = format::logicalIndex::PrimaryKey;
    std::vector<TableLayout> tables;
    // Index columns are positions in the column list: {1, 2} is ParentId with Name, so two objects
    // may share a name only under different parents. {0} is Id, the primary key.
    tables.push_back(systemTable(
        "MSysObjects",
        {systemColumn("Id", T::Long), systemColumn("ParentId", T::Long), systemColumn("Name", T::Text),
         systemColumn("Type", T::Integer), systemColumn("DateCreate", T::DateTime),
         systemColumn("DateUpdate", T::DateTime), securityIdColumn("Owner"), systemColumn("Flags", T::Long),
         systemColumn("Database", T::Memo), systemColumn("Connect", T::Memo), systemColumn("ForeignName", T::Text),
         systemColumn("RmtInfoShort", T::Binary), systemColumn("RmtInfoLong", T::Ole), systemColumn("Lv", T::Ole),
         systemColumn("LvProp", T::Ole), systemColumn("LvModule", T::Ole), systemColumn("LvExtra", T::Ole)},
        {systemIndex("ParentIdName", {1, 2}, uniqueIndex, 0), systemIndex("Id", {0}, uniqueIndex, primaryKey)},
        format::catalog::TdefPage));
    // The index is not unique because an object has a row for each holder of rights: object 2, for
    // example, is listed for both Admins and Users.
    tables.push_back(systemTable(
        "MSysACEs",
        {systemColumn("ObjectId", T::Long), securityIdColumn("SID"), systemColumn("ACM", T::Long),
         systemColumn("FInheritable", T::Boolean)},
        {systemIndex("ObjectId", {0}, format::realIndex::AlwaysFlag | format::realIndex::RequiredFlag, 0)}, 3));
    // A Binary column of variable length that is the third part of the primary key. ObjectId and
    // Attribute may therefore repeat together as long as Order differs.
    auto order = systemColumn("Order", T::Binary);
    tables.push_back(systemTable("MSysQueries",
                                 {systemColumn("ObjectId", T::Long), systemColumn("Attribute", T::Byte), order,
                                  systemColumn("Name1", T::Text), systemColumn("Name2", T::Text),
                                  systemColumn("Expression", T::Memo), systemColumn("Flag", T::Integer),
                                  systemColumn("LvExtra", T::Long)},
                                 {systemIndex("ObjectIdAttribute", {0, 1, 2}, uniqueIndex, primaryKey)}, 4));
    // These indexes carry neither the unique flag nor the primary-key kind, so several rows may
    // name the same relationship or table.
    const std::uint8_t ignoreNulls = format::realIndex::AlwaysFlag | format::realIndex::IgnoreNullsFlag;
    tables.push_back(systemTable(
        "MSysRelationships",
        {systemColumn("szRelationship", T::Text), systemColumn("grbit", T::Long), systemColumn("ccolumn", T::Long),
         systemColumn("icolumn", T::Long), systemColumn("szObject", T::Text), systemColumn("szColumn", T::Text),
         systemColumn("szReferencedObject", T::Text), systemColumn("szReferencedColumn", T::Text)},
        {systemIndex("szRelationship", {0}, ignoreNulls, 0), systemIndex("szObject", {4}, ignoreNulls, 0),
         systemIndex("szReferencedObject", {6}, ignoreNulls, 0)},
        5));
    return tables;
}

// Gives four fixed rows, three containers under the root and the database object under Databases,
// then one row for each table passed in. Parents come before their children.
std::vector<std::vector<Value>> engineCatalogRows(const std::vector<TableLayout>& systemTables, double created) {
    using namespace format::catalog;
    std::vector<std::vector<Value>> rows;
    rows.push_back(catalogRow(TablesId, RootId, "Tables", TypeContainer, sid::OwnerSystem, SystemObjectFlag, created));
    rows.push_back(
        catalogRow(DatabasesId, RootId, "Databases", TypeContainer, sid::OwnerSystem, SystemObjectFlag, created));
    rows.push_back(catalogRow(RelationshipsId, RootId, "Relationships", TypeContainer, sid::OwnerSystem,
                              SystemObjectFlag, created));
    rows.push_back(
        catalogRow(DatabaseObjectId, DatabasesId, "MSysDb", TypeDatabase, sid::Admins, SystemObjectFlag, created));
    // A table's Id is the number of its definition page, so the catalog row leads straight to the
    // definition: MSysObjects has Id 2.
    for (const auto& table : systemTables) {
        rows.push_back(
            catalogRow(table.tdefPage, TablesId, table.name, TypeTable, sid::OwnerSystem, SystemObjectFlag, created));
    }
    return rows;
}

// Needs table.tdefPage to be set already, since it becomes the Id; NewTables::create allocates
// that page first. Unlike a system table, the row is owned by Admins and has no flags.
std::vector<Value> tableCatalogRow(const TableLayout& table, double created) {
    using namespace format::catalog;
    return catalogRow(table.tdefPage, TablesId, table.name, TypeTable, sid::Admins, 0, created);
}

// Objects 2 to 5 are the system tables, named by the definition pages that systemTables() assigns,
// so a change of page there must be repeated here. Only the Creator and Users rows of the Tables
// and Relationships containers are inheritable. Object 3, MSysACEs, has a row for Admins but none
// for Users.
std::vector<std::vector<Value>> enginePermissionRows() {
    using namespace format::catalog;
    return {
        ace(2, sid::Admins, 0x00060000, false),
        ace(3, sid::Admins, 0x00060000, false),
        ace(4, sid::Admins, 0x00060000, false),
        ace(5, sid::Admins, 0x000E0000, false),
        ace(TablesId, sid::Creator, 0x000F00FE, true),
        ace(RelationshipsId, sid::Creator, 0x000F00FE, true),
        ace(TablesId, sid::Admins, 0x00060001, false),
        ace(RelationshipsId, sid::Admins, 0x00060001, false),
        ace(DatabasesId, sid::Admins, 0x00060000, false),
        ace(DatabaseObjectId, sid::Admins, 0x0006000E, false),
        ace(DatabaseObjectId, sid::Users, 0x0000000E, false),
        ace(2, sid::Users, 0x00000014, false),
        ace(4, sid::Users, 0x00000014, false),
        ace(5, sid::Users, 0x00000014, false),
        ace(TablesId, sid::Users, 0x000FFEFF, true),
        ace(RelationshipsId, sid::Users, 0x000FFFFF, true),
    };
}

// Gives three rows with the same rights, none inheritable. As with tableCatalogRow, the definition
// page must be known first: a table on page 20 gets three rows with ObjectId 20.
std::vector<std::vector<Value>> tablePermissionRows(const TableLayout& table) {
    std::vector<std::vector<Value>> rows;
    for (const auto holder : {sid::Creator, sid::Admins, sid::Users}) {
        rows.push_back(ace(table.tdefPage, holder, 0x000FFFFF, false));
    }
    return rows;
}

} // namespace varzelun::jet::writer
