// Work-area selection, opening, creating and copying tables, appending
// records and field access.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tables/file_io.h"
#include "tables/file_release.h"
#include "tables/memo_file.h"
#include "tables/runtime.h"
#include "tables/text_functions.h"

namespace tables {
namespace {

// Every table name that is opened or created passes through this first, so the path is worked out
// in one place.
std::string TablePath(const std::string& name) { return WithDefaultExtension(name, ".dbf"); }

// The alias is the base of the path, cut at its last dot and upper-cased: "orders.dbf" gives
// "ORDERS", "a.b.dbf" gives "A.B", and a base with no dot is kept whole.
std::string AliasOf(const std::string& name) {
  const std::string_view base = SplitPath(name).base;
  return UpperAscii(base.substr(0, base.find_last_of('.')));
}

// Anything that is not a number reads as 0, and a number is cut toward zero, so 10.7 gives 10.
int WholeNumber(const Value& value) {
  return value.IsNumber() ? static_cast<int>(value.Num().value) : 0;
}

// The fields of an empty structure table.
std::vector<FieldSpec> StructureFields() {
  // CreateInArea reads these four columns back and DbCopyStructExtended writes them, so the names
  // must match in all three places.
  return {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 4, 0}};
}

// The memo companions of an old table.
void RemoveCompanions(const std::string& path) {
  // The result of each unlink is ignored, so a companion that is absent or cannot be removed is
  // passed over quietly.
  unlink(CompanionPath(path, ".dbt").c_str());
  unlink(CompanionPath(path, ".dbv").c_str());
}

// The operation and the detail are joined with ":;" into a single text for error 322.
Failure NoDatabase(const std::string& operation, const std::string& detail) {
  return Failure::General(Severity::kRunTime, 322, operation + ":;" + detail);
}

}  // namespace

// A text made only of digits selects by number and any other text selects by alias. "007" selects
// area 7, and "0" selects a free area. A number out of range, or an alias that no open area
// carries, leaves the selection as it was.
void Runtime::DbSelectArea(std::string_view area) {
  int number = 0;
  bool digits = !area.empty();
  for (char c : area) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    number = number * 10 + (c - '0');
    // The cap keeps a long run of digits from overflowing the int while still leaving a value
    // above the range, which the range check below then turns away.
    if (number > kWorkAreaCount) number = kWorkAreaCount + 1;
  }
  if (digits) {
    // When every area holds a table, FreeArea gives the last area, so "0" then selects a busy
    // area.
    if (number == 0) number = FreeArea();
    if (number >= 1 && number <= kWorkAreaCount) selected_ = number;
    return;
  }
  const std::string alias = UpperAscii(area);
  for (int n = 1; n <= kWorkAreaCount; ++n) {
    if (areas_[n].has_table() && areas_[n].alias == alias) {
      selected_ = n;
      return;
    }
  }
}

// When every area is busy, the last area is returned. Callers that open into it go through
// OpenInArea, and that closes the table already there.
int Runtime::FreeArea() const {
  for (int n = 1; n <= kWorkAreaCount; ++n) {
    if (!areas_[n].has_table()) return n;
  }
  return kWorkAreaCount;
}

bool Runtime::RequireTable() {
  if (Area().has_table()) return true;
  Raise(Failure::General(Severity::kRunTime, 322, "in work area " + std::to_string(selected_)));
  return false;
}

// The table is moved out and the area reset before Close is called. The area is therefore empty
// even when Close fails, and the moved table stays alive until the end of the call so that its
// path can still go into the error.
void Runtime::CloseArea(WorkArea& area) {
  if (!area.has_table()) return;
  CloseIndex(area);
  std::unique_ptr<DbfTable> table = std::move(area.table);
  area = WorkArea();
  if (!table->Close()) {
    Raise(Failure::Driver(Severity::kIo, 1011, "Close()", "write error for '" + table->path() + "'"));
  }
}

// The area is emptied before the open is tried, so a failed open leaves the area empty, and false
// comes back without an error being raised here. A table with no records starts at end of file on
// the phantom record.
bool Runtime::OpenInArea(WorkArea& area, const std::string& name, ShareMode mode) {
  CloseArea(area);
  std::unique_ptr<DbfTable> table = DbfTable::Open(TablePath(name), mode, *this);
  if (!table) return false;
  area.table = std::move(table);
  area.alias = AliasOf(name);
  area.recno = 1;
  area.eof = area.table->record_count() == 0;
  if (area.eof) area.GoPhantom();
  return true;
}

// The result is dropped, so a table that cannot be opened just leaves the selected area empty.
void Runtime::DbUseArea(const std::string& name) {
  ScopedFrame frame(stack_, Frame{"tables", "DBUSEAREA", kPlatformLine});
  OpenInArea(Area(), name, ShareMode::kExclusive);
}

void Runtime::DbCloseAll() {
  ScopedFrame frame(stack_, Frame{"tables", "DBCLOSEALL", kPlatformLine});
  for (WorkArea& area : areas_) CloseArea(area);
}

// A table left by an earlier run must make way: it is opened for exclusive
// use as a trial (its header only), closed, and deleted with its memo
// companions. A symbolic link under its name is only a name: the link
// goes, and what it points at is neither opened nor touched.
bool Runtime::ReplaceExisting(const std::string& name, const std::string& path) {
  const auto cannot_delete = [&] {
    Raise(Failure::General(Severity::kRunTime, 901,
                           "Cannot delete old '" + path + "';probably insufficient permission"));
    return false;
  };
  struct stat st;
  // lstat looks at the name itself and not at what a link points at, which is how a link can be
  // told apart from the file it names.
  const bool exists = lstat(path.c_str(), &st) == 0;
  if (!exists || S_ISLNK(st.st_mode)) {
    // ENOENT is let through because a name that vanished between lstat and unlink is already out
    // of the way; a name that never existed returns true at once.
    if (exists && unlink(path.c_str()) != 0 && errno != ENOENT) return cannot_delete();
    return true;
  }
  OpenStatus status = OpenStatus::kMissing;
  // Its records are of no interest: only whether it is a table that can be
  // used exclusively.
  std::unique_ptr<DbfTable> trial = DbfTable::OpenForTrial(path, *this, &status);
  if (status == OpenStatus::kLocked) {
    Raise(Failure::Driver(Severity::kRunTime, 322, "CreateDB()",
                          "database '" + path + "' exists;but cannot use it exclusively"));
    return false;
  }
  if (!trial) {
    Raise(Failure::General(Severity::kRunTime, 901,
                           "Cannot create '" + name +
                               "';database is already in use by others;or is an invalid database"));
    return false;
  }
  // The trial table is closed and released before its file is removed.
  trial->Close();
  trial.reset();
  if (RemoveReleasingLater(path) != 0) return cannot_delete();
  RemoveCompanions(path);
  return true;
}

// With an empty structure, the area gets the four-column structure table. Otherwise the structure
// table is opened shared in this same area, closing whatever was there; each of its records
// becomes one FieldSpec; then it is closed, and the new table is created and opened exclusively in
// that area.
bool Runtime::CreateInArea(int area_number, const std::string& name, const std::string& structure) {
  WorkArea& area = areas_[area_number];
  std::vector<FieldSpec> fields;
  if (structure.empty()) {
    CloseArea(area);
    fields = StructureFields();
  } else {
    if (!OpenInArea(area, structure, ShareMode::kShared)) {
      Raise(NoDatabase("CREATE FROM", "cannot open source database '" + structure + "'"));
      return false;
    }
    DbfTable& source = *area.table;
    const int name_field = source.FindField("FIELD_NAME");
    const int type_field = source.FindField("FIELD_TYPE");
    const int len_field = source.FindField("FIELD_LEN");
    const int dec_field = source.FindField("FIELD_DEC");
    // A column the source lacks has index -1 and reads as an empty Value, which then gives a blank
    // name, a blank type or 0.
    const auto read = [&source](uint32_t recno, int field) {
      return field < 0 ? Value() : source.GetField(recno, static_cast<size_t>(field));
    };
    for (uint32_t recno = 1; recno <= source.record_count(); ++recno) {
      const Value name_value = read(recno, name_field);
      const Value type_value = read(recno, type_field);
      FieldSpec spec;
      // At most 10 bytes are taken, blanks are stripped at both ends and the rest is upper-cased,
      // so "  cust_id   " becomes "CUST_ID".
      const std::string raw_name = name_value.IsText() ? name_value.Text().substr(0, 10) : "";
      const size_t first = raw_name.find_first_not_of(' ');
      spec.name = first == std::string::npos ? "" : UpperAscii(TrimRight(raw_name.substr(first)));
      const std::string type_text = type_value.IsText() ? type_value.Text() : "";
      // Only the first letter of the type counts, upper-cased; an empty type becomes a blank.
      spec.type = type_text.empty() ? ' ' : UpperAscii(type_text.substr(0, 1))[0];
      const int len = WholeNumber(read(recno, len_field));
      const int dec = WholeNumber(read(recno, dec_field));
      if (spec.type == 'C') {
        // A character width above 255 is carried in the decimals column: a length of 44 with
        // decimals 1 gives a width of 300. DbCopyStructExtended writes widths in the reverse way.
        spec.width = dec * 256 + len;
      } else {
        spec.width = len;
        spec.decimals = dec;
      }
      fields.push_back(spec);
    }
    CloseArea(area);
  }
  const std::string path = TablePath(name);
  // On failure the area has already been closed, so it is left empty, and the field list read from
  // the source is lost.
  if (!ReplaceExisting(name, path)) return false;
  if (!DbfTable::Create(path, fields, *this)) return false;
  return OpenInArea(area, name, ShareMode::kExclusive);
}

void Runtime::DbCreate(const std::string& name, const std::string& structure) {
  ScopedFrame frame(stack_, Frame{"tables", "__DBCREATE", kPlatformLine});
  CreateInArea(selected_, name, structure);
}

// The field list is copied by value before any area changes, so it outlives whatever CreateInArea
// closes in the target area.
void Runtime::DbCopyStructExtended(const std::string& name) {
  ScopedFrame frame(stack_, Frame{"tables", "__DBCOPYXSTRUCT", kPlatformLine});
  if (!Area().has_table()) {
    Raise(NoDatabase("COPY STRUCT EXTE", "area has no database in use"));
    return;
  }
  const std::vector<Field> fields = Area().table->fields();
  const int previous = selected_;
  const int target = FreeArea();
  // On failure the target area stays selected while the error is raised, and the previous
  // selection is put back afterwards.
  if (!CreateInArea(target, name, "")) {
    selected_ = target;
    Raise(NoDatabase("COPY STRUCT EXTE", "cannot open target database '" + name + "' exclusively"));
    selected_ = previous;
    return;
  }
  // DbAppend and FieldPut act on the selected area, so the target has to be selected before the
  // loop.
  selected_ = target;
  for (const Field& field : fields) {
    DbAppend();
    FieldPut("FIELD_NAME", Value(field.name));
    FieldPut("FIELD_TYPE", Value(std::string(1, field.type)));
    if (field.type == 'C') {
      // A width of 300 is split into a length of 44 and decimals of 1, which CreateInArea joins
      // back into 300.
      FieldPut("FIELD_LEN", Value(Number::Integer(field.width % 256)));
      FieldPut("FIELD_DEC", Value(Number::Integer(field.width / 256)));
    } else {
      FieldPut("FIELD_LEN", Value(Number::Integer(field.width)));
      FieldPut("FIELD_DEC", Value(Number::Integer(field.decimals)));
    }
  }
  CloseArea(areas_[target]);
  selected_ = previous;
}

// With no table in use, nothing happens and no error is raised.
void Runtime::DbAppend() {
  WorkArea& area = Area();
  if (!area.has_table()) return;
  // The record number is set before the key block is evaluated, so the key is computed on the new
  // blank record and not on the one the area was on before.
  area.recno = area.table->AppendBlank();
  area.eof = false;
  // The new record joins the index with the key of its blank fields.
  if (area.index) area.index->Append(Eval(area.index->key_block()));
}

// A changed field may be part of the key: the record's key is computed anew
// and the index keeps the record in its place. A key that lies in the
// record is read from it, as the index build reads it, and only when the
// store reached its bytes.
void Runtime::RekeyCurrentRecord(WorkArea& area, const Field* changed) {
  if (!area.index || area.eof) return;
  const std::optional<RecordSlice>& slice = area.index->record_slice();
  // The bytes of the key are read straight from the record only for the selected area; any other
  // area evaluates its key block below.
  if (slice && &area == &Area()) {
    // A field whose bytes lie outside the key's bytes cannot change the key, so the index is left
    // as it is. With no field given, the key is always read again.
    if (changed != nullptr && !slice->Overlaps(changed->offset, static_cast<size_t>(changed->width))) return;
    // key_bytes_ is a member kept between calls, so reading a key does not allocate each time.
    key_bytes_.resize(slice->length);
    area.table->ReadBytes(area.recno, slice->offset, slice->length, key_bytes_.data());
    area.index->UpdateTextKey(area.recno, key_bytes_);
    return;
  }
  area.index->UpdateKey(area.recno, Eval(area.index->key_block()));
}

// With no table, or with a name no field matches, error 306 is raised with the upper-cased name,
// and an empty Value is returned.
Value Runtime::FieldGet(std::string_view name) {
  WorkArea& area = Area();
  if (area.has_table()) {
    const int field = area.table->FindField(name);
    if (field >= 0) return area.table->GetField(area.recno, static_cast<size_t>(field));
  }
  Raise(Failure::General(Severity::kRunTime, 306, UpperAscii(name)));
  return Value();
}

void Runtime::FieldPut(std::string_view name, const Value& value) {
  WorkArea& area = Area();
  const int field = area.has_table() ? area.table->FindField(name) : -1;
  // The name is checked before end of file, so an unknown field is reported even on the phantom
  // record.
  if (field < 0) {
    Raise(Failure::General(Severity::kRunTime, 306, UpperAscii(name)));
    return;
  }
  if (area.eof) return;  // the blank record beyond the last one takes no value
  area.table->PutField(area.recno, static_cast<size_t>(field), value, *this);
  // The descriptor of the changed field is passed on so that a field outside the key can skip
  // rekeying.
  RekeyCurrentRecord(area, &area.table->fields()[static_cast<size_t>(field)]);
}

void Runtime::DbAppFrom(const std::string& source_name) {
  ScopedFrame frame(stack_, Frame{"tables", "__DBAPP", kPlatformLine});
  if (!Area().has_table()) {
    Raise(NoDatabase("APPEND FROM", "area has no database in use"));
    return;
  }
  const int target_number = selected_;
  const int source_number = FreeArea();
  WorkArea& source_area = areas_[source_number];
  // A source that cannot be opened ends the call without raising anything here, and the selection
  // has not been changed.
  if (!OpenInArea(source_area, source_name, ShareMode::kShared)) return;
  DbfTable& source = *source_area.table;
  DbfTable& target = *areas_[target_number].table;
  // Fields pair by their names exactly as the two headers store them.
  std::vector<std::pair<size_t, size_t>> pairs;  // target field, source field
  // For each target field only the first source field with the same name is paired, and the names
  // are compared with case kept as it is.
  for (size_t t = 0; t < target.fields().size(); ++t) {
    for (size_t s = 0; s < source.fields().size(); ++s) {
      if (target.fields()[t].name == source.fields()[s].name) {
        pairs.emplace_back(t, s);
        break;
      }
    }
  }
  // When the two tables have no field name in common, no record is appended.
  if (!pairs.empty()) {
    // The source is read once, front to back, and never held whole.
    source.ForEachRecord([&](std::string_view record) {
      // The selection is set again for every record because DbAppend works on the selected area.
      selected_ = target_number;
      DbAppend();
      const uint32_t new_recno = areas_[target_number].recno;
      for (const auto& [t, s] : pairs) {
        const Value value = source.FieldOfRecord(record, s);
        // An empty text bound for a memo field is skipped, so that field keeps the value the
        // append gave it.
        if (target.fields()[t].type == 'M' && value.IsText() && value.Text().empty()) continue;
        target.PutField(new_recno, t, value, *this);
      }
      // A record marked deleted in the source is appended and then marked deleted in the target as
      // well.
      if (record[0] == kDeletedFlag) target.SetDeleted(new_recno, true);
      // No field is passed, so the key of each appended record is always computed again from all
      // the values copied in.
      RekeyCurrentRecord(areas_[target_number]);
      return true;
    });
  }
  // The source area is closed, and the target is selected again at the end.
  CloseArea(source_area);
  selected_ = target_number;
}

}  // namespace tables
