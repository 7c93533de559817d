// The stack, queue, priority queue and grid containers, and the text forms of every container.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/Common.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

class DsContainersTest : public testsupport::RuntimeTest {};

// A value as the tests compare it: strings quoted, a string with no text as <null>, reals in
// their text form, other kinds as kind:<word>.
std::string Show(const ScriptValue* v) {
  if (v == nullptr) return "<none>";
  if (v->kind == VALUE_STRING) return v->str != nullptr ? "\"" + std::string(v->str) + "\"" : "<null>";
  if (v->kind != VALUE_REAL && v->Kind() != VALUE_ARRAY) return "kind:" + std::to_string(v->kind);
  char* text = ValueToString(v);
  std::string s = text;
  MemoryManager::Free(text);
  return s;
}

// Takes a memory-manager text.
std::string Take(char* text) {
  std::string s = text != nullptr ? text : "<null>";
  MemoryManager::Free(text);
  return s;
}

// Runs f with a value built from a literal and releases it.
void With(ScriptValue v, const std::function<void(const ScriptValue*)>& f) {
  f(&v);
  ReleaseValue(&v);
}

std::string GridCells(const CDS_Grid& g) {
  std::string s;
  for (int32_t y = 0; y < g.Height(); ++y) {
    for (int32_t x = 0; x < g.Width(); ++x) s += Show(&g.Cell(x, y)) + (x + 1 < g.Width() ? " " : "");
    if (y + 1 < g.Height()) s += " / ";
  }
  return s;
}

void SetCell(CDS_Grid& g, int32_t x, int32_t y, ScriptValue v) {
  g.SetCell(x, y, &v);
  ReleaseValue(&v);
}

// ---- Stack and queue ----

TEST_F(DsContainersTest, StackPopsInReverseAndKeepsPoppedValuesInTheirSlots) {
  CDS_Stack s;
  for (double d : {1.0, 2.0, 3.0}) With(RealValue(d), [&](const ScriptValue* v) { s.Push(v); });
  With(Str("top"), [&](const ScriptValue* v) { s.Push(v); });
  EXPECT_EQ(Show(s.Top()), "\"top\"");
  std::string popped;
  for (int i = 0; i < 5; ++i) popped += Show(s.Pop()) + " ";
  EXPECT_EQ(popped, "\"top\" 3 2 1 <none> ");
  EXPECT_EQ(s.Capacity(), 16);
  EXPECT_EQ(Show(&s.Slot(3)), "\"top\"");  // left in its slot until overwritten
  CDS_Stack copy;
  copy.Copy(&s);
  EXPECT_EQ(copy.Capacity(), 16);
  EXPECT_EQ(Show(&copy.Slot(3)), "\"top\"");
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Capacity(), 0);
}

TEST_F(DsContainersTest, QueueCompactsOnlyPastSixteenAndHalfTheTail) {
  CDS_Queue q;
  for (int i = 1; i <= 40; ++i) With(RealValue(i), [&](const ScriptValue* v) { q.Enqueue(v); });
  EXPECT_EQ(q.Capacity(), 48);
  for (int i = 1; i <= 20; ++i) {
    ASSERT_EQ(Show(q.Dequeue()), std::to_string(i));
    ASSERT_EQ(q.HeadIndex(), i) << "no compaction while head is not above 16 and 40 / 2";
  }
  EXPECT_EQ(Show(q.Dequeue()), "21");
  EXPECT_EQ(q.HeadIndex(), 0);
  EXPECT_EQ(q.TailIndex(), 19);
  EXPECT_EQ(Show(q.Head()), "22");
  EXPECT_EQ(Show(q.Tail()), "40");
  EXPECT_EQ(Show(&q.Slot(20)), "21") << "the compacted copies end below the dequeued slot";
  EXPECT_EQ(Show(&q.Slot(39)), "40") << "slots past the new tail keep their values";
}

TEST_F(DsContainersTest, QueueCopyAtFullCapacityCopiesEverySlot) {
  CDS_Queue q;
  for (int i = 0; i < 16; ++i) With(Str(std::to_string(i).c_str()), [&](const ScriptValue* v) { q.Enqueue(v); });
  CDS_Queue copy;
  copy.Copy(&q);
  EXPECT_EQ(copy.Capacity(), 16);
  EXPECT_EQ(copy.Size(), 16);
  std::string all;
  while (const ScriptValue* v = copy.Dequeue()) all += Show(v);
  EXPECT_EQ(all, "\"0\"\"1\"\"2\"\"3\"\"4\"\"5\"\"6\"\"7\"\"8\"\"9\"\"10\"\"11\"\"12\"\"13\"\"14\"\"15\"");
  EXPECT_EQ(copy.Head(), nullptr);
}

// ---- Priority queue ----

TEST_F(DsContainersTest, PriorityRemovalMovesTheLastPairIntoTheHole) {
  CDS_Priority p;
  ScriptValue one = RealValue(1);
  for (const char* name : {"a", "b", "c"}) With(Str(name), [&](const ScriptValue* v) { p.Add(v, &one); });
  std::string order;
  ScriptValue out{};
  while (p.DeleteMin(&out)) {
    order += Show(&out);
    ReleaseValue(&out);
  }
  EXPECT_EQ(order, "\"a\"\"c\"\"b\"");
  EXPECT_EQ(p.FindMin(), nullptr);
  EXPECT_FALSE(p.DeleteMax(&out));

  // A string priority is above every real; 1 and 1.00000001 are the same priority.
  With(Str("text"), [&](const ScriptValue* pr) { With(Str("s"), [&](const ScriptValue* v) { p.Add(v, pr); }); });
  With(RealValue(1.00000001), [&](const ScriptValue* pr) { With(Str("low"), [&](const ScriptValue* v) { p.Add(v, pr); }); });
  With(Str("one"), [&](const ScriptValue* v) { p.Add(v, &one); });
  EXPECT_EQ(Show(p.FindMax()), "\"s\"");
  EXPECT_EQ(Show(p.FindMin()), "\"low\"") << "of equal priorities the lowest slot wins";
  With(Str("one"), [&](const ScriptValue* v) {
    With(RealValue(-5), [&](const ScriptValue* pr) { p.ChangePriority(v, pr); });
    EXPECT_EQ(Show(p.FindPriority(v)), "-5");
  });
  EXPECT_EQ(Show(p.FindMin()), "\"one\"");
  With(Str("s"), [&](const ScriptValue* v) { p.DeleteValue(v); });
  EXPECT_EQ(p.Size(), 2);
  EXPECT_EQ(Show(p.FindMax()), "\"low\"");
  CDS_Priority copy;
  copy.Copy(&p);
  EXPECT_EQ(Take(DsPriority_WriteText(&copy)), Take(DsPriority_WriteText(&p)));
}

// ---- Grid ----

TEST_F(DsContainersTest, RegionsClipAndApplyEachOperation) {
  CDS_Grid g(4, 4);
  ScriptValue v = RealValue(7);
  DsGrid_VisitEach(g, g.Region(5, 5, -3, 1), [&](int32_t, int32_t, ScriptValue& c) { DsGridCellOp(DS_GRID_SET, &c, &v); });
  EXPECT_EQ(GridCells(g), "0 0 0 0 / 7 7 7 7 / 7 7 7 7 / 7 7 7 7");

  struct Case {
    ScriptValue cell, value;
    DsGridOp op;
    const char* expected;
  } cases[] = {
      {Str("a"), Str("b"), DS_GRID_ADD, "\"ab\""},
      {RealValue(1), Str("b"), DS_GRID_ADD, "\"b\""},
      {Str("a"), RealValue(2), DS_GRID_ADD, "2"},
      {RealValue(1.5), RealValue(2), DS_GRID_ADD, "3.50"},
      {RealValue(3), RealValue(2), DS_GRID_MULTIPLY, "6"},
      {RealValue(3), Str("x"), DS_GRID_MULTIPLY, "3"},
      {Str("x"), RealValue(2), DS_GRID_MULTIPLY, "\"x\""},
      {Str("x"), RealValue(2), DS_GRID_SET, "2"},
  };
  for (Case& c : cases) {
    DsGridCellOp(c.op, &c.cell, &c.value);
    EXPECT_EQ(Show(&c.cell), c.expected) << c.op;
    ReleaseValue(&c.cell);
    ReleaseValue(&c.value);
  }
  // A string add joins texts of any length, a cell added to itself included.
  ScriptValue a = Str(std::string(1500, 'a').c_str());
  DsGridCellOp(DS_GRID_ADD, &a, &a);
  EXPECT_EQ(std::string(a.str).size(), 3000u);
  ReleaseValue(&a);
}

TEST_F(DsContainersTest, DisksCoverTheCellsWithinTheRadius) {
  CDS_Grid g(5, 5);
  std::string cells;
  auto visit = [&](double xm, double ym, double r) {
    cells.clear();
    DsGrid_VisitDisk(g, xm, ym, r, [&](int32_t x, int32_t y, ScriptValue&) {
      cells += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    });
    return cells;
  };
  EXPECT_EQ(visit(2, 2, 1), "(1,2)(2,1)(2,2)(2,3)(3,2)");
  EXPECT_EQ(visit(2, 2, 0), "(2,2)");
  EXPECT_EQ(visit(0, 0, 1), "(0,0)(0,1)(1,0)");
  EXPECT_EQ(visit(2, 2, -1), "");
  EXPECT_EQ(visit(NAN, 2, 1), "");
  EXPECT_EQ(visit(2, 2, INFINITY), visit(2, 2, 1e9));
}

TEST_F(DsContainersTest, GridRegionCopiesReadEverySourceCellBeforeWritingIt) {
  struct Case {
    int32_t x1, x2, xpos;
    const char* expected;
  } cases[] = {
      {0, 2, 1, "1 1 2 3"},    // to the right: visited from the last column
      {1, 3, 0, "2 3 4 4"},    // to the left: from the first
      {0, 3, -2, "3 4 3 4"},   // a negative position moves the first source column on
      {2, 3, 3, "1 2 3 3"},    // cut to what fits the destination
      {0, 3, 9, "1 2 3 4"},    // nothing fits
  };
  for (const Case& c : cases) {
    CDS_Grid g(4, 1);
    for (int x = 0; x < 4; ++x) SetCell(g, x, 0, RealValue(x + 1));
    DsGrid_ApplyGridRegion(DS_GRID_SET, &g, &g, c.x1, 0, c.x2, 0, c.xpos, 0);
    EXPECT_EQ(GridCells(g), c.expected) << c.x1 << ".." << c.x2 << " at " << c.xpos;
  }
  // Between two grids, in both directions at once.
  CDS_Grid from(3, 3), to(3, 3);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) SetCell(from, x, y, RealValue(x + 10 * y));
  DsGrid_ApplyGridRegion(DS_GRID_ADD, &to, &from, 0, 0, 1, 1, 1, 1);
  EXPECT_EQ(GridCells(to), "0 0 0 / 0 0 1 / 0 10 11");
}

TEST_F(DsContainersTest, SortResizeAndShuffle) {
  CDS_Grid g(2, 3);
  SetCell(g, 0, 0, RealValue(2));
  SetCell(g, 0, 1, Str("a"));
  SetCell(g, 0, 2, RealValue(1));
  for (int y = 0; y < 3; ++y) SetCell(g, 1, y, RealValue(10 + y));
  g.SortRows(0, true);
  EXPECT_EQ(GridCells(g), "\"a\" 11 / 1 12 / 2 10") << "whole rows move; strings before reals";
  g.SortRows(0, false);
  EXPECT_EQ(GridCells(g), "2 10 / 1 12 / \"a\" 11");
  g.SortRows(5, true);
  g.SortRows(-1, true);
  EXPECT_EQ(GridCells(g), "2 10 / 1 12 / \"a\" 11");

  CDS_Grid r(3, 3);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) SetCell(r, x, y, RealValue(x + 10 * y));
  r.Resize(2, 4);
  EXPECT_EQ(GridCells(r), "0 1 / 10 11 / 20 21 / 0 0");

  CDS_Grid a(3, 2), b(3, 2);
  for (CDS_Grid* grid : {&a, &b})
    for (int i = 0; i < 6; ++i) SetCell(*grid, i % 3, i / 3, RealValue(i));
  SeedRandom(5);
  a.Shuffle();
  SeedRandom(5);
  b.Shuffle();
  EXPECT_EQ(GridCells(a), GridCells(b));
  EXPECT_NE(GridCells(a), "0 1 2 / 3 4 5");
  CDS_Grid empty(-3, 4);
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
  empty.Shuffle();
}

// ---- Text forms ----

TEST_F(DsContainersTest, StreamTextsAreTheRecordedBytes) {
  CDS_List list;
  With(RealValue(1), [&](const ScriptValue* v) { list.Add(v); });
  EXPECT_EQ(Take(DsList_WriteText(&list)), "2D0100000100000000000000000000000000F03F");
  CDS_List empty;
  EXPECT_EQ(Take(DsList_WriteText(&empty)), "2D01000000000000");

  CDS_Stack stack;
  With(Str("hi"), [&](const ScriptValue* v) { stack.Push(v); });
  With(RealValue(0.5), [&](const ScriptValue* v) { stack.Push(v); });
  EXPECT_EQ(Take(DsStack_WriteText(&stack)), "65000000020000000100000002000000686900000000000000000000E03F");

  // Tail 3, head 1, capacity 16, then all 16 slots: the dequeued value and 13 zero cells too.
  CDS_Queue queue;
  for (double d : {5.0, 6.0, 7.0}) With(RealValue(d), [&](const ScriptValue* v) { queue.Enqueue(v); });
  queue.Dequeue();
  std::string expected = "C9000000" "03000000" "01000000" "10000000";
  for (double d : {5.0, 6.0, 7.0}) {
    expected += "00000000";
    const auto bits = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
      expected += hex;
    }
  }
  for (int i = 0; i < 13; ++i) expected += "00000000" "0000000000000000";
  EXPECT_EQ(Take(DsQueue_WriteText(&queue)), expected);
  CDS_Queue back;
  ASSERT_TRUE(DsQueue_ReadText(&back, expected.c_str(), false));
  EXPECT_EQ(back.HeadIndex(), 1);
  EXPECT_EQ(back.TailIndex(), 3);
  EXPECT_EQ(back.Capacity(), 16);
  EXPECT_EQ(Show(&back.Slot(0)), "5");

  // Cells run column after column: a, c, b, d.
  CDS_Grid grid(2, 2);
  SetCell(grid, 0, 0, Str("a"));
  SetCell(grid, 1, 0, Str("b"));
  SetCell(grid, 0, 1, Str("c"));
  SetCell(grid, 1, 1, Str("d"));
  EXPECT_EQ(Take(DsGrid_WriteText(&grid)),
            "59020000" "02000000" "02000000"
            "010000000100000061" "010000000100000063" "010000000100000062" "010000000100000064");

  // A map mark is written as its kind word alone and reads back as a marked 0.
  CDS_List marked;
  ScriptValue m = RealValue(3);
  m.kind = DS_MARK_MAP;
  marked.Add(&m);
  EXPECT_EQ(Take(DsList_WriteText(&marked)), "2D010000" "01000000" "00000080");
  CDS_List again;
  ASSERT_TRUE(DsList_ReadText(&again, "2D010000" "01000000" "00000080", false));
  EXPECT_EQ(again.GetItem(0)->kind, DS_MARK_MAP);
  EXPECT_EQ(again.GetItem(0)->real, 0.0);
  again.RemoveAll();  // map 0 does not exist; nothing to destroy
}

TEST_F(DsContainersTest, EveryKindReadsBackWhatItWrote) {
  // Cells of every kind that keeps a payload: a real, texts (one with a two-byte character, one
  // empty), an array of two rows, undefined.
  std::vector<ScriptValue> cells;
  cells.push_back(RealValue(-2.25));
  cells.push_back(Str("x\xC3\xA9"));
  cells.push_back(Str(""));
  ScriptValue array{};
  SetValueElement(&array, &cells[0], 0);
  SetValueElement(&array, &cells[1], 1 * kArrayRowStride + 2);
  cells.push_back(array);
  ScriptValue undef{};
  SetUndefined(&undef);
  cells.push_back(undef);

  CDS_Stack stack;
  CDS_Queue queue;
  CDS_List list;
  CDS_Priority priority;
  CDS_Grid grid(2, 3);
  for (size_t i = 0; i < cells.size(); ++i) {
    stack.Push(&cells[i]);
    queue.Enqueue(&cells[i]);
    list.Add(&cells[i]);
    priority.Add(&cells[i], &cells[cells.size() - 1 - i]);
    grid.SetCell(static_cast<int32_t>(i % 2), static_cast<int32_t>(i / 2), &cells[i]);
  }
  queue.Dequeue();
  const std::string texts[] = {Take(DsStack_WriteText(&stack)), Take(DsQueue_WriteText(&queue)),
                               Take(DsList_WriteText(&list)), Take(DsPriority_WriteText(&priority)),
                               Take(DsGrid_WriteText(&grid))};
  CDS_Stack s2;
  CDS_Queue q2;
  CDS_List l2;
  CDS_Priority p2;
  CDS_Grid g2(0, 0);
  ASSERT_TRUE(DsStack_ReadText(&s2, texts[0].c_str(), false));
  ASSERT_TRUE(DsQueue_ReadText(&q2, texts[1].c_str(), false));
  ASSERT_TRUE(DsList_ReadText(&l2, texts[2].c_str(), false));
  ASSERT_TRUE(DsPriority_ReadText(&p2, texts[3].c_str(), false));
  ASSERT_TRUE(DsGrid_ReadText(&g2, texts[4].c_str(), false));
  EXPECT_EQ(Take(DsStack_WriteText(&s2)), texts[0]);
  EXPECT_EQ(Take(DsQueue_WriteText(&q2)), texts[1]);
  EXPECT_EQ(Take(DsList_WriteText(&l2)), texts[2]);
  EXPECT_EQ(Take(DsPriority_WriteText(&p2)), texts[3]);
  EXPECT_EQ(Take(DsGrid_WriteText(&g2)), texts[4]);
  EXPECT_EQ(Show(l2.GetItem(2)), "<null>") << "an empty text reads back as a string without text";
  EXPECT_EQ(Show(l2.GetItem(3)), "{ { -2.25 }, { 0,0,x\xC3\xA9 },  }");
  EXPECT_EQ(Show(&g2.Cell(0, 1)), "<null>");
  for (ScriptValue& v : cells) ReleaseValue(&v);

  // Legacy cells: kind, real and string for every cell; the kind picks which is kept.
  const std::string legacy = std::string("2D010000" "03000000") +
                             "00000000" "000000000000F03F" "0100000078" +  // real 1 ("x" dropped)
                             "01000000" "0000000000000040" "0200000068" "69" +  // "hi" (2.0 dropped)
                             "05000000" "0000000000000040" "00000000";          // undefined
  CDS_List old;
  ASSERT_TRUE(DsList_ReadText(&old, legacy.c_str(), true));
  EXPECT_EQ(Show(old.GetItem(0)) + " " + Show(old.GetItem(1)) + " " + Show(old.GetItem(2)), "1 \"hi\" kind:5");
  // A legacy text read in the current form, and the other way round, still reads safely.
  CDS_List other;
  EXPECT_TRUE(DsList_ReadText(&other, legacy.c_str(), false));
  EXPECT_TRUE(DsList_ReadText(&other, texts[2].c_str(), true));
}

TEST_F(DsContainersTest, UntrustedStreamTextsAreBoundedAndRefusedWhenNegative) {
  CDS_List list;
  With(RealValue(9), [&](const ScriptValue* v) { list.Add(v); });
  const std::string before = Take(DsList_WriteText(&list));
  struct Refused {
    const char* text;
    const char* why;
  } refused[] = {
      {"", "no marker"},
      {"65000000" "01000000", "a stack's marker"},
      {"2D010000" "FFFFFFFF", "a negative count"},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(DsList_ReadText(&list, r.text, false)) << r.why;
    EXPECT_EQ(Take(DsList_WriteText(&list)), before) << r.why;
  }
  CDS_Grid grid(1, 1);
  EXPECT_FALSE(DsGrid_ReadText(&grid, "59020000" "FFFFFFFF" "01000000", false));
  EXPECT_EQ(grid.Width(), 1);
  CDS_Stack stack;
  EXPECT_FALSE(DsStack_ReadText(&stack, "2D0100000000000000", false));

  // A count past what the bytes could hold is cut to that; a text cut short zero-fills.
  ASSERT_TRUE(DsList_ReadText(&list, "2D010000" "FFFFFF7F" "00000000" "000000000000F03F", false));
  EXPECT_EQ(list.Size(), 3) << "12 bytes left hold at most 3 cells";
  EXPECT_EQ(Show(list.GetItem(0)) + " " + Show(list.GetItem(1)) + " " + Show(list.GetItem(2)), "1 0 0");
  // A grid's width times height, in 64 bits, is cut the same way.
  ASSERT_TRUE(DsGrid_ReadText(&grid, "59020000" "FFFFFF7F" "FFFFFF7F" "00000000" "00000000", false));
  EXPECT_LE(static_cast<int64_t>(grid.Width()) * grid.Height(), 2);
  ASSERT_TRUE(DsGrid_ReadText(&grid, "59020000" "00000100" "00000100", false));
  EXPECT_EQ(grid.Width(), 0);
  // Rows and lengths of arrays in cells are bounded the same way.
  ASSERT_TRUE(DsList_ReadText(&list, "2D010000" "01000000" "02000000" "FFFFFF7F" "FFFFFF7F", false));
  EXPECT_EQ(list.GetItem(0)->arr->rowCount, 1);
  // A string length past the end takes what is there.
  ASSERT_TRUE(DsList_ReadText(&list, "2D010000" "01000000" "01000000" "FFFFFF7F" "6869", false));
  EXPECT_EQ(Show(list.GetItem(0)), "\"hi\"");

  // A queue's head and tail are clamped to 0 <= head <= tail <= capacity.
  struct Range {
    int32_t tail, head, expectTail, expectHead;
  } ranges[] = {{2, 1, 2, 1}, {99, 1, 2, 1}, {1, 5, 1, 1}, {-4, -2, 0, 0}, {2, -1, 2, 0}};
  for (const Range& r : ranges) {
    char text[128];
    std::snprintf(text, sizeof text, "C9000000%08X%08X02000000" "00000000" "00000000",
                  __builtin_bswap32(static_cast<uint32_t>(r.tail)), __builtin_bswap32(static_cast<uint32_t>(r.head)));
    CDS_Queue q;
    ASSERT_TRUE(DsQueue_ReadText(&q, text, false));
    EXPECT_EQ(q.TailIndex(), r.expectTail) << text;
    EXPECT_EQ(q.HeadIndex(), r.expectHead) << text;
    EXPECT_EQ(q.Size(), r.expectTail - r.expectHead);
  }
}

TEST_F(DsContainersTest, ArraysNestOnlySoDeepInTexts) {
  // Written: an array deeper than the nesting cap is written as undefined, so it reads back.
  ScriptValue deep{};
  SetReal(&deep, 1.0);
  for (int i = 0; i < kMaxValueNesting + 5; ++i) {
    ScriptValue outer{};
    SetValueElement(&outer, &deep, 0);
    ReleaseValue(&deep);
    deep = outer;
  }
  CDS_List list;
  list.Add(&deep);
  ReleaseValue(&deep);
  const std::string text = Take(DsList_WriteText(&list));
  CDS_List back;
  ASSERT_TRUE(DsList_ReadText(&back, text.c_str(), false));
  EXPECT_EQ(Take(DsList_WriteText(&back)), text);
  // Read: a crafted text nesting deeper stops there and reads the rest as zeros.
  std::string crafted = "2D010000" "02000000";
  for (int i = 0; i < kMaxValueNesting + 10; ++i) crafted += "02000000" "01000000" "01000000";
  CDS_List bounded;
  ASSERT_TRUE(DsList_ReadText(&bounded, crafted.c_str(), false));
  EXPECT_EQ(bounded.Size(), 2);
  EXPECT_EQ(Show(bounded.GetItem(1)), "0");
}

TEST_F(DsContainersTest, MapTexts) {
  struct Case {
    ScriptValue key, value;
    const char* text;
  } cases[] = {
      {Str("a"), RealValue(1), "1:61:3FF0"},
      {RealValue(1), Str("x"), "2:3FF0:78"},
      {Str("k"), RealValue(0), "1:6B:"},
      {RealValue(100), RealValue(0.5), "0:4059:3FE0"},
      {Str("k"), Str(""), "3:6B:"},
  };
  for (Case& c : cases) {
    CDS_Map map;
    map.Add(&c.key, &c.value);
    EXPECT_EQ(Take(map.WriteText()), c.text);
    CDS_Map back;
    EXPECT_TRUE(back.ReadText(c.text));
    ASSERT_EQ(back.Size(), 1) << c.text;
    const DsMapEntry* e = back.Find(&c.key);
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(Show(&e->value), Show(&c.value)) << c.text;
    ReleaseValue(&c.key);
    ReleaseValue(&c.value);
  }
  CDS_Map empty;
  EXPECT_EQ(Take(empty.WriteText()), "");
  // Two keys come back both, in the reading map's order; a mark is not written.
  CDS_Map two;
  ScriptValue a = Str("a"), b = Str("b"), nested = RealValue(4);
  nested.kind = DS_MARK_LIST;
  two.Add(&a, &nested);
  two.Add(&b, &b);
  const std::string text = Take(two.WriteText());
  EXPECT_EQ(text, "3:62:62,1:61:4010");
  CDS_Map back;
  back.ReadText(text.c_str());
  EXPECT_EQ(Take(back.WriteText()), text);
  EXPECT_EQ(back.Find(&a)->value.kind, VALUE_REAL);

  // Untrusted texts: the reader stops at the end of the text, takes at most 8 bytes for a real
  // and whatever the digits decode to, and reads the next entry after a comma.
  struct Odd {
    const char* text;
    int32_t size;
    const char* firstValue;
  } odd[] = {
      {"1", 1, "0"},
      {"1:", 1, "0"},
      {"1:61", 1, "0"},
      {"1:61:3FF000000000000000000000FFFF", 1, "1"},
      {"0:3FF0:4", 1, "0"},
      {"2:3FF0:7", 1, "\"\""},
      {"3:zz:zz,1:61:3FF0", 2, nullptr},
      {",,,,", 1, nullptr},
  };
  for (const Odd& o : odd) {
    CDS_Map m;
    EXPECT_TRUE(m.ReadText(o.text));
    EXPECT_EQ(m.Size(), o.size) << o.text;
    if (o.firstValue != nullptr) {
      ASSERT_NE(m.FindFirst(), nullptr) << o.text;
      EXPECT_EQ(Show(&m.FindFirst()->value), o.firstValue) << o.text;
    }
  }
  ReleaseValue(&a);
  ReleaseValue(&b);
}

TEST_F(DsContainersTest, MapLookupsStayRightThroughGrowthDeletesAndRepeatedKeys) {
  CDS_Map map;
  std::vector<ScriptValue> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(i % 2 ? Str(("k" + std::to_string(i)).c_str()) : RealValue(i * 0.5));
  for (const ScriptValue& k : keys) ASSERT_TRUE(map.Add(&k, &k));
  for (int i = 0; i < 5000; i += 3) ASSERT_TRUE(map.Delete(&keys[i]));
  for (int i = 0; i < 5000; ++i) {
    const DsMapEntry* e = map.Find(&keys[i]);
    if (i % 3 == 0) {
      ASSERT_EQ(e, nullptr) << i;
    } else {
      ASSERT_NE(e, nullptr) << i;
      ASSERT_EQ(Show(&e->value), Show(&keys[i])) << i;
    }
  }
  EXPECT_EQ(map.Size(), 5000 - 1667);
  for (ScriptValue& k : keys) ReleaseValue(&k);

  // A text may repeat a key: both entries stay, the first is found, and deleting it uncovers
  // the second.
  CDS_Map repeated;
  repeated.ReadText("1:61:3FF0,1:62:3FF0,1:61:4000");
  EXPECT_EQ(repeated.Size(), 3);
  ScriptValue a = Str("a");
  EXPECT_EQ(Show(&repeated.Find(&a)->value), "1");
  EXPECT_TRUE(repeated.Delete(&a));
  EXPECT_EQ(Show(&repeated.Find(&a)->value), "2");
  EXPECT_TRUE(repeated.Delete(&a));
  EXPECT_EQ(repeated.Find(&a), nullptr);
  EXPECT_EQ(repeated.Size(), 1);
  ReleaseValue(&a);
}

}  // namespace
