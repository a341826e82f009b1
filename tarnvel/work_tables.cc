// The two work tables: "downld", created from a structure table that the
// routine writes itself, and "analyze", the copy of the reference table
// "basic" with the fields `count` and `perc` added.
#include "tables/file_services.h"
#include "tarnvel/routine.h"

namespace tarnvel {
namespace {

using tables::Number;
using tables::Value;

Value Whole(double n) { return Value(Number::Integer(n)); }

}  // namespace

void BuildDownloadTable(tables::Runtime& rt) {
  rt.SetLine(3);
  rt.DbSelectArea("1");
  rt.SetLine(4);
  tables::FErase("temp.dbf", rt);
  rt.SetLine(5);
  rt.DbCreate("temp", "");
  rt.SetLine(6);
  rt.DbAppend();
  rt.SetLine(7);
  rt.FieldPut("field_name", Value("jn"));
  rt.SetLine(8);
  rt.FieldPut("field_len", Whole(254));
  rt.SetLine(9);
  rt.FieldPut("field_type", Value("c"));
  rt.SetLine(10);
  rt.DbAppend();
  rt.SetLine(11);
  rt.FieldPut("field_name", Value("link"));
  rt.SetLine(12);
  rt.FieldPut("field_len", Whole(254));
  rt.SetLine(13);
  rt.FieldPut("field_type", Value("c"));
  rt.SetLine(14);
  rt.DbAppend();
  rt.SetLine(15);
  rt.FieldPut("field_name", Value("count"));
  rt.SetLine(16);
  rt.FieldPut("field_type", Value("n"));
  rt.SetLine(17);
  rt.FieldPut("field_len", Whole(5));
  rt.SetLine(19);
  rt.DbCreate("downld", "temp");
}

void BuildAnalyzeTable(tables::Runtime& rt) {
  rt.SetLine(26);
  rt.DbSelectArea("2");
  rt.SetLine(27);
  // The runtime's setting that would move to the first record after opening
  // is never switched on, so the open stands alone.
  rt.DbUseArea("basic");
  rt.SetLine(28);
  tables::FErase("temp.dbf", rt);
  rt.SetLine(29);
  rt.DbCopyStructExtended("temp");
  rt.SetLine(30);
  rt.DbUseArea("temp");
  rt.SetLine(31);
  rt.DbAppend();
  rt.SetLine(32);
  rt.FieldPut("field_name", Value("count"));
  rt.SetLine(33);
  rt.FieldPut("field_type", Value("n"));
  rt.SetLine(34);
  rt.FieldPut("field_len", Whole(5));
  rt.SetLine(35);
  rt.DbAppend();
  rt.SetLine(36);
  rt.FieldPut("field_name", Value("perc"));
  rt.SetLine(37);
  rt.FieldPut("field_type", Value("n"));
  rt.SetLine(38);
  rt.FieldPut("field_len", Whole(6));
  rt.SetLine(39);
  rt.FieldPut("field_dec", Whole(2));
  rt.SetLine(40);
  rt.DbCreate("analyze", "temp");
  rt.SetLine(41);
  rt.DbAppFrom("basic");
}

}  // namespace tarnvel
