// The resource group's registration order, and the script, time-line, object, sound, room and
// asset built-ins called through the registry: their answers, the records they change and the
// errors of misuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "background/Background_Main.h"
#include "code/Code_CodeGen.h"
#include "code/Code_Compile.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "function/Function_Resource.h"
#include "object/Event_Class.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "option/Option_Main.h"
#include "room/Instance_Variables.h"
#include "room/Room_Class.h"
#include "room/Room_Main.h"
#include "sound/CSound.h"
#include "timeline/TimeLine_Main.h"

namespace builtintest {
namespace {

using Errors = std::vector<testsupport::ErrorRecorder::Error>;
// Short form of RealValue, used for the numeric arguments below.
ScriptValue R(double v) { return RealValue(v); }

// Fixture for the resource built-ins. It registers them together with argument0..argument15 and
// the constants, lets compiled code resolve resource names through Resource_FindByName, and
// captures debug output in m_console. TearDown undoes each of these global changes and resets
// UseNewAudio and UseVM, which single tests flip.
class ResourceBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterResourceFunctions();
    RegisterGlobalVariables();  // argument0 .. argument15, argument_count
    RegisterBuiltinConstants();
    // Compiled scripts look up names through this finder. It is cleared again in TearDown, because
    // the lambda calls into the global resource tables.
    Code_SetResourceFinder([](const char* name) { return Resource_FindByName(name); });
    m_savedDebug = DebugConsole;
    DebugConsole = &m_console;
  }
  void TearDown() override {
    DebugConsole = m_savedDebug;
    Code_SetResourceFinder(nullptr);
    // The sound and script-execute tests change these globals. Resetting them here keeps those
    // settings from leaking into later tests.
    g_Options.UseNewAudio = false;
    g_VM.UseVM = true;
    BuiltinTest::TearDown();
  }

  // Wraps each double as a real value and returns the built-in's numeric answer through CallReal.
  double Real(const char* name, std::vector<double> args) {
    std::vector<ScriptValue> values;
    for (const double a : args) values.push_back(R(a));
    return CallReal(name, std::move(values));
  }
  // Used for setters, where the numeric answer does not matter.
  void Do(const char* name, std::vector<double> args) { Real(name, std::move(args)); }

  // A script named `name` running `source`, compiled for the engine in use.
  int32_t AddScript(const char* name, const char* source) {
    // The generator hook is installed before each compile, so every script is built by
    // CodeGen_GenerateForEntry.
    Code_SetGeneratorHook(CodeGen_GenerateForEntry);
    // m_codes owns each CCode for the whole test, because Script_SetCode is given only a raw
    // pointer to it.
    m_codes.push_back(std::make_unique<CCode>(source, false));
    // If compilation fails, the last compiler error is streamed into the failure message.
    EXPECT_TRUE(m_codes.back()->Compile(name)) << (Code_GetLastError() ? Code_GetLastError() : "");
    const int32_t index = Script_Add(name);
    Script_SetCode(index, m_codes.back().get());
    return index;
  }
  // Gives object `index` its own present handler of (kind, number).
  static void AddHandler(int32_t index, int32_t kind, int32_t number) {
    // EventSlot returns a reference to the slot's pointer, so assigning through it installs the
    // new, empty handler in place. This helper does not delete it.
    CEvent*& slot = Object_Find(index)->EventSlot(kind, number);
    slot = new CEvent();
    slot->m_text = "";
  }

  // Calls script_execute's table entry itself: compiled calls of that name go to the machine's
  // own call number instead.
  Answer Execute(std::vector<ScriptValue> args) {
    int32_t number = -1;
    const char* name = nullptr;
    BuiltinFunction func = nullptr;
    // In the registry, script_execute is the entry right after script_get_text (see
    // kGroupListing). The name check below confirms that before the function pointer is used.
    EXPECT_TRUE(FindFunctionIndex("script_get_text", &number));
    EXPECT_TRUE(GetBuiltinFunctionInfo(number + 1, &name, &func, nullptr));
    EXPECT_STREQ(name, "script_execute");
    ScriptValue result{};
    // The name is recorded in g_VM.CurrentBuiltinName before func is called directly, bypassing
    // the registry's own call path.
    g_VM.CurrentBuiltinName = name;
    func(&result, &m_self, &m_other, static_cast<int32_t>(args.size()), args.data());
    // The arguments are released after the call. The result is read into an Answer first, then
    // released.
    for (ScriptValue& v : args) ReleaseValue(&v);
    const Answer answer = Read(result);
    ReleaseValue(&result);
    return answer;
  }

  tagIConsole* m_savedDebug = nullptr;
  std::vector<std::unique_ptr<CCode>> m_codes;
};

// The resource group as the registry holds it.
const char kGroupListing[] =
    "sprite_name 1\n" "sprite_exists 1\n" "sprite_get_name 1\n" "sprite_get_number 1\n" "sprite_get_width 1\n"
    "sprite_get_height 1\n" "sprite_get_transparent 1\n" "sprite_get_smooth 1\n" "sprite_get_preload 1\n"
    "sprite_get_xoffset 1\n" "sprite_get_yoffset 1\n" "sprite_get_bbox_mode 1\n" "sprite_get_bbox_left 1\n"
    "sprite_get_bbox_right 1\n" "sprite_get_bbox_top 1\n" "sprite_get_bbox_bottom 1\n" "sprite_get_precise 1\n"
    "sprite_collision_mask 9\n" "sprite_set_cache_size 2\n" "sprite_set_cache_size_ext 3\n"
    "font_set_cache_size 2\n" "sprite_get_tpe 2\n" "sprite_set_offset 3\n" "sprite_set_bbox_mode 2\n"
    "sprite_set_bbox 5\n" "sprite_set_precise 2\n" "sprite_set_alpha_from_sprite 2\n" "sprite_add 6\n"
    "sprite_create_from_screen 8\n" "sprite_add_from_screen 7\n" "sprite_create_from_surface 9\n"
    "sprite_add_from_surface 8\n" "sprite_replace 7\n" "sprite_add_sprite 1\n" "sprite_replace_sprite 2\n"
    "sprite_save_strip 2\n" "sprite_delete 1\n" "sprite_duplicate 1\n" "sprite_assign 2\n" "sprite_merge 2\n"
    "sprite_save 3\n" "background_name 1\n" "background_exists 1\n" "background_get_name 1\n"
    "background_get_width 1\n" "background_get_height 1\n" "background_get_transparent 1\n"
    "background_get_smooth 1\n" "background_get_preload 1\n" "background_set_alpha_from_background 2\n"
    "background_create_color 3\n" "background_create_colour 3\n" "background_replace 4\n"
    "background_create_from_screen 6\n" "background_create_from_surface 7\n" "background_create_gradient 5\n"
    "background_add 3\n" "background_add_background 1\n" "background_replace_background 2\n"
    "background_delete 1\n" "background_duplicate 1\n" "background_assign 2\n" "background_save 2\n"
    "sound_name 1\n" "sound_exists 1\n" "sound_get_name 1\n" "sound_get_kind 1\n" "sound_get_preload 1\n"
    "sound_discard 1\n" "sound_restore 1\n" "sound_add 3\n" "sound_replace 4\n" "sound_delete 1\n" "font_name 1\n"
    "font_exists 1\n" "font_get_name 1\n" "font_get_fontname 1\n" "font_get_size 1\n" "font_get_bold 1\n"
    "font_get_italic 1\n" "font_get_first 1\n" "font_get_last 1\n" "font_add 6\n" "font_replace 7\n"
    "font_add_sprite 4\n" "font_add_sprite_ext 4\n" "font_replace_sprite 5\n" "font_replace_sprite_ext 5\n"
    "font_delete 1\n" "script_exists 1\n" "script_get_name 1\n" "script_name 1\n" "script_get_text 1\n"
    "script_execute -1\n" "path_exists 1\n" "path_get_name 1\n" "path_name 1\n" "path_get_length 1\n"
    "path_get_kind 1\n" "path_get_closed 1\n" "path_get_precision 1\n" "path_get_number 1\n" "path_get_point_x 2\n"
    "path_get_point_y 2\n" "path_get_point_speed 2\n" "path_get_x 2\n" "path_get_y 2\n" "path_get_speed 2\n"
    "path_set_kind 2\n" "path_set_closed 2\n" "path_set_precision 2\n" "path_add 0\n" "path_duplicate 1\n"
    "path_assign 2\n" "path_append 2\n" "path_delete 1\n" "path_add_point 4\n" "path_insert_point 5\n"
    "path_change_point 5\n" "path_delete_point 2\n" "path_clear_points 1\n" "path_reverse 1\n" "path_mirror 1\n"
    "path_flip 1\n" "path_rotate 2\n" "path_rescale 3\n" "path_shift 3\n" "timeline_exists 1\n"
    "timeline_get_name 1\n" "timeline_name 1\n" "timeline_add 0\n" "timeline_delete 1\n"
    "timeline_moment_clear 2\n" "timeline_clear 1\n" "timeline_size 1\n" "timeline_max_moment 1\n"
    "timeline_moment_add 3\n" "timeline_moment_add_script 3\n" "object_exists 1\n" "object_get_name 1\n"
    "object_name 1\n" "object_add 0\n" "object_delete 1\n" "object_event_add 4\n" "object_event_clear 3\n"
    "object_get_sprite 1\n" "object_get_solid 1\n" "object_get_visible 1\n" "object_get_depth 1\n"
    "object_get_persistent 1\n" "object_get_mask 1\n" "object_get_parent 1\n" "object_get_physics 1\n"
    "object_is_ancestor 2\n" "object_set_sprite 2\n" "object_set_solid 2\n" "object_set_visible 2\n"
    "object_set_depth 2\n" "object_set_persistent 2\n" "object_set_mask 2\n" "object_set_parent 2\n"
    "room_name 1\n" "room_exists 1\n" "room_get_name 1\n" "room_set_width 2\n" "room_set_height 2\n"
    "room_set_caption 2\n" "room_set_persistent 2\n" "room_set_code 2\n" "room_set_background_color 3\n"
    "room_set_background_colour 3\n" "room_set_background 12\n" "room_set_view 16\n" "room_set_view_enabled 2\n"
    "room_add 0\n" "room_duplicate 1\n" "room_assign 2\n" "room_instance_add 4\n" "room_instance_clear 1\n"
    "room_tile_add 9\n" "room_tile_add_ext 12\n" "room_tile_clear 1\n" "asset_get_index 1\n" "asset_get_type 1\n";

// Every entry from the first sprite built-in to asset_get_type, as "name count" lines.
std::string GroupListing() {
  // first and last are registry indices. Every entry between them is listed, so a function
  // registered in the middle of the group shows up in the text.
  int32_t first = -1, last = -1;
  EXPECT_TRUE(FindFunctionIndex("sprite_name", &first));
  EXPECT_TRUE(FindFunctionIndex("asset_get_type", &last));
  std::ostringstream out;
  for (int32_t i = first; i <= last; ++i) {
    const char* name = nullptr;
    int32_t count = 0;
    // The count is the registered argument count. For script_execute it is -1, and the tests below
    // call it with 1 to 21 arguments.
    GetBuiltinFunctionInfo(i, &name, nullptr, &count);
    out << name << ' ' << count << '\n';
  }
  return out.str();
}

TEST_F(ResourceBuiltinsTest, TheWholeGroupIsRegisteredInItsOrder) {
  // One string comparison catches any entry that is added, removed, renamed, moved or given a
  // different argument count.
  EXPECT_EQ(GroupListing(), kGroupListing);
}

TEST_F(ResourceBuiltinsTest, ScriptExecutePassesFifteenArgumentsAndRestoresTheCount) {
  // The script encodes three values in one number: argument_count × 1000 + argument14 × 10 +
  // argument0.
  const double probe = AddScript("probe", "return argument_count * 1000 + argument14 * 10 + argument0;");
  // A count that differs from the call's lets the test see whether script_execute puts the
  // caller's argument_count back afterwards.
  g_VM.argumentCount = 3;
  std::vector<ScriptValue> args{R(probe)};
  // These are 20 arguments after the script index. The script sees only the first 15: argument0 =
  // 1, argument14 = 15 and argument_count = 15, giving 15000 + 150 + 1 = 15151.
  for (int32_t i = 1; i <= 20; ++i) args.push_back(R(i));
  testsupport::ErrorRecorder errors;
  EXPECT_EQ(Execute(std::move(args)).real, 15 * 1000 + 15 * 10 + 1);
  EXPECT_EQ(g_VM.argumentCount, 3);
  EXPECT_EQ(errors.errors(), Errors{});

  // A text comes back as a text; the script works on copies of its arguments.
  const double echo = AddScript("echo", "argument0 += \"!\"; return argument0;");
  ScriptValue text = Str("hi");
  // Share passes the caller's text into the call. The script appends "!" to its argument0 and
  // returns "hi!", while the caller's value still reads "hi" afterwards.
  EXPECT_EQ(Execute({R(echo), Share(text)}).text, "hi!");
  EXPECT_STREQ(text.str, "hi");
  ReleaseValue(&text);
}

TEST_F(ResourceBuiltinsTest, ScriptExecuteRefusesWhatNamesNoScriptAndReportsErrorsInside) {
  AddScript("s", "return 1;");
  // The text "0", the number 5 (no script has that index) and undefined are each refused. Each
  // gives a result of 0 and one non-fatal error.
  for (ScriptValue first : {Str("0"), R(5), Undefined()}) {
    testsupport::ErrorRecorder errors;
    EXPECT_EQ(Execute({first}).real, 0);
    EXPECT_EQ(errors.errors(), (Errors{{"Trying to execute non-existing script.", false}}));
  }
  // With the machine turned off, the script runs through the other execution path. There,
  // subtracting from a text is a runtime error.
  g_VM.UseVM = false;
  const double bad = AddScript("bad", "var t; t = \"a\"; return t - 1;");
  testsupport::ErrorRecorder errors;
  // The call answers the text "ERROR". The rfind check with position 0 is a prefix test: the
  // single reported error must begin with the script's name.
  EXPECT_EQ(Execute({R(bad)}).text, "ERROR");
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors()[0].text.rfind("In script bad:\n", 0), 0u) << errors.errors()[0].text;
}

TEST_F(ResourceBuiltinsTest, ScriptQueries) {
  const double s = AddScript("walk", "return 0;");
  EXPECT_EQ(Real("script_exists", {s}), 1);
  EXPECT_EQ(Real("script_exists", {s + 1}), 0);
  EXPECT_EQ(Call("script_get_name", {R(s)}).text, "walk");
  // For an index with no script, script_name answers "<undefined>" and script_get_text answers no
  // text at all.
  EXPECT_EQ(Call("script_name", {R(s + 1)}).text, "<undefined>");
  EXPECT_TRUE(Call("script_get_text", {R(s + 1)}).noText);
}

TEST_F(ResourceBuiltinsTest, TimeLinesAreAddedEditedQueriedAndDeleted) {
  const double t = Real("timeline_add", {});
  // A time line made at run time is named "__newtimeline" followed by its own index.
  EXPECT_EQ(Call("timeline_get_name", {R(t)}).text, "__newtimeline" + std::to_string(static_cast<int>(t)));
  // Moments 30, 5 and 5 give a size of 2, because the second script at moment 5 does not add a new
  // moment.
  for (const double time : {30.0, 5.0, 5.0}) Do("timeline_moment_add_script", {t, time, 0});
  EXPECT_EQ(Real("timeline_size", {t}), 2);
  EXPECT_EQ(Real("timeline_max_moment", {t}), 30);
  // This deprecated call only prints its notice. The size check after it shows that moment 50 was
  // never added.
  Do("timeline_moment_add", {t, 50, 0});
  EXPECT_EQ(m_console.Text(), "timeline_moment_add :: deprecated function\n");
  EXPECT_EQ(Real("timeline_size", {t}), 2);
  // Once moment 30 is cleared, the highest remaining moment is 5.
  Do("timeline_moment_clear", {t, 30});
  EXPECT_EQ(Real("timeline_max_moment", {t}), 5);
  Do("timeline_clear", {t});
  EXPECT_EQ(Real("timeline_max_moment", {t}), 0);
  // Without a time line the queries leave the result as it came in.
  EXPECT_EQ(Real("timeline_size", {t + 1}), 0);
  EXPECT_EQ(Real("timeline_exists", {t}), 1);
  testsupport::ErrorRecorder errors;
  // The first delete answers 1. Deleting the same time line again answers 0 and reports one
  // non-fatal error.
  EXPECT_EQ(Real("timeline_delete", {t}), 1);
  EXPECT_EQ(Real("timeline_delete", {t}), 0);
  EXPECT_EQ(errors.errors(), (Errors{{"Trying to delete non-existing timeline.", false}}));
}

TEST_F(ResourceBuiltinsTest, ObjectDefaultsAreReadAndSetRoundedOrTruncated) {
  const double o = Real("object_add", {});
  // Depth -2.7 and sprite 2.5 are truncated, giving -2 and 2. Mask 3.5 becomes 4. The flags round,
  // so 0.5 gives 1 and 0.49 gives 0.
  Do("object_set_depth", {o, -2.7});
  Do("object_set_sprite", {o, 2.5});
  Do("object_set_mask", {o, 3.5});
  Do("object_set_solid", {o, 0.5});
  Do("object_set_visible", {o, 0.49});
  Do("object_set_persistent", {o, 1});
  struct Case {
    const char* name;
    double expected;
  };
  // An object made at run time has no parent (-1) and physics 0.
  for (const Case& c : {Case{"object_get_depth", -2}, {"object_get_sprite", 2}, {"object_get_mask", 4},
                        {"object_get_solid", 1}, {"object_get_visible", 0}, {"object_get_persistent", 1},
                        {"object_get_parent", -1}, {"object_get_physics", 0}, {"object_exists", 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Real(c.name, {o}), c.expected);
    // For a missing object, every getter answers -1, except object_exists, which answers 0.
    EXPECT_EQ(Real(c.name, {o + 1}), std::string(c.name) == "object_exists" ? 0 : -1);
  }
  Do("object_set_depth", {o + 1, 7});  // no such object: nothing
  testsupport::ErrorRecorder errors;
  // The first delete answers 1. A second delete of the same object answers 0 with one non-fatal
  // error.
  EXPECT_EQ(Real("object_delete", {o}), 1);
  EXPECT_EQ(Real("object_delete", {o}), 0);
  EXPECT_EQ(errors.errors(), (Errors{{"Trying to delete non-existing object.", false}}));
  // This deprecated call only prints its notice to the debug console.
  Do("object_event_add", {o, 0, 0, 0});
  EXPECT_EQ(m_console.Text(), "object_event_add :: deprecated function\n");
}

TEST_F(ResourceBuiltinsTest, ParentsAreCheckedAndAncestorsWalked) {
  const double a = Real("object_add", {}), b = Real("object_add", {}), c = Real("object_add", {});
  EXPECT_EQ(Real("object_is_ancestor", {a, -1}), 1);  // the walk meets the parent index -1
  // A missing object answers -1, even when the ancestor asked about is -1.
  EXPECT_EQ(Real("object_is_ancestor", {a + 10, -1}), -1);
  // a + 0.9 is truncated to a, so the chain becomes c → b → a. That makes a an ancestor of c, but
  // c is not an ancestor of a.
  Do("object_set_parent", {b, a + 0.9});  // truncated
  Do("object_set_parent", {c, b});
  EXPECT_EQ(Real("object_is_ancestor", {c, a}), 1);
  EXPECT_EQ(Real("object_is_ancestor", {a, c}), 0);
  struct Case {
    double object, parent;
    const char* error;
  };
  // Each refused parent is reported once as a non-fatal error, and a's parent stays -1. Making a
  // its own parent and making a descendant its parent are both cycles.
  for (const Case& k : {Case{a, a, "Creating a cycle in the parent relation."},
                        {a, c, "Creating a cycle in the parent relation."},
                        {a, 99, "Setting a non-existing parent."}}) {
    testsupport::ErrorRecorder errors;
    Do("object_set_parent", {k.object, k.parent});
    EXPECT_EQ(errors.errors(), (Errors{{k.error, false}}));
    EXPECT_EQ(Real("object_get_parent", {a}), -1);
  }
  // A negative parent is taken as "no parent" and raises no error, so c's link to b is removed.
  Do("object_set_parent", {c, -5});
  EXPECT_EQ(Real("object_get_parent", {c}), -1);

  // Parent indices that loop (as a game file may hold them) end the walk with 0.
  Object_Find(static_cast<int32_t>(a))->m_ParentIndex = static_cast<int32_t>(b);
  EXPECT_EQ(Real("object_is_ancestor", {a, c}), 0);
}

TEST_F(ResourceBuiltinsTest, EventClearTouchesOnlyAnOwnHandler) {
  const double parent = Real("object_add", {}), child = Real("object_add", {}), other = Real("object_add", {});
  // Only the parent has its own (3, 0) handler. The child inherits it once its parent is set, so
  // the list for (3, 0) counts 2.
  AddHandler(static_cast<int32_t>(parent), 3, 0);
  Do("object_set_parent", {child, parent});
  EXPECT_EQ(ObjectLists_Count(3, 0), 2);
  // A handler added behind the lists' back shows whether they were rebuilt.
  AddHandler(static_cast<int32_t>(other), 3, 0);
  // Clearing an event the child only inherits leaves the lists as they were, so `other` is still
  // not counted.
  Do("object_event_clear", {child, 3, 0});  // inherited only: nothing, no rebuild
  EXPECT_EQ(ObjectLists_Count(3, 0), 2);
  // Clearing the parent's own handler rebuilds the lists. The parent still has a handler in that
  // slot, so the rebuilt count is 3: parent, child and `other`.
  Do("object_event_clear", {parent, 3, 0});  // own: cleared (it stays present) and rebuilt
  EXPECT_EQ(ObjectLists_Count(3, 0), 3);

  testsupport::ErrorRecorder errors;
  // Kind 12 is rejected, and this error is reported with the fatal flag set.
  Do("object_event_clear", {parent, 12, 0});
  EXPECT_EQ(errors.errors(), (Errors{{"Invalid event argument", true}}));
}

TEST_F(ResourceBuiltinsTest, AssetLookupsFollowTheSearchOrder) {
  const int32_t shared = Room_Add(), lone = Room_Add();
  const int32_t object = Object_Add();
  // The object takes the room's name, so one name now matches two kinds of asset.
  Object_Find(object)->SetName(Room_GetName(shared));  // an object and a room share the name
  const double script = AddScript("jump", "return 0;");
  struct Case {
    ScriptValue name;
    double type, index;
  };
  std::vector<Case> cases;
  // The shared name resolves to the object (type 0), not the room. Rooms answer type 3 and scripts
  // type 6.
  cases.push_back({Str(Room_GetName(shared)), 0, static_cast<double>(object)});
  cases.push_back({Str(Room_GetName(lone)), 3, static_cast<double>(lone)});
  cases.push_back({Str("jump"), 6, script});
  cases.push_back({Str("nothing"), -1, -1});
  // A number or a missing text is not a name, so both answers are -1.
  cases.push_back({R(0), -1, -1});
  cases.push_back({NoText(), -1, -1});
  // A built-in constant's name gives its value as the index, while the type stays -1.
  cases.push_back({Str("c_red"), -1, 255});  // a constant: its value, but no kind
  for (Case& c : cases) {
    SCOPED_TRACE(c.name.Kind() == VALUE_STRING && c.name.str ? c.name.str : "not a text");
    EXPECT_EQ(CallReal("asset_get_type", {Share(c.name)}), c.type);
    EXPECT_EQ(CallReal("asset_get_index", {Share(c.name)}), c.index);
    ReleaseValue(&c.name);
  }
  // Exactly one argument.
  EXPECT_EQ(CallReal("asset_get_type", {Str("jump"), R(0)}), -1);
}

TEST_F(ResourceBuiltinsTest, SoundsStandStillUnderTheAudioEngine) {
  const int32_t before = Sound_Count();
  g_Options.UseNewAudio = true;
  // Under the newer audio engine, sound_add answers 0 and the sound table does not grow.
  EXPECT_EQ(CallReal("sound_add", {Str("missing.wav"), R(0), R(1)}), 0);
  EXPECT_EQ(Sound_Count(), before);
  g_Options.UseNewAudio = false;
  // Under the older engine, a file that cannot be loaded answers -1, but a slot is still added to
  // the table. sound_get_kind then answers -1 for that slot.
  EXPECT_EQ(CallReal("sound_add", {Str("missing.wav"), R(0), R(1)}), -1);  // the index stays
  EXPECT_EQ(Sound_Count(), before + 1);
  testsupport::ErrorRecorder errors;
  EXPECT_EQ(Real("sound_get_kind", {static_cast<double>(before)}), -1);
  // For an index past the table, the name is "<undefined>", and both delete and replace answer 0
  // with a non-fatal error each.
  EXPECT_EQ(Call("sound_get_name", {R(before + 5)}).text, "<undefined>");
  EXPECT_EQ(Real("sound_delete", {static_cast<double>(before + 5)}), 0);
  EXPECT_EQ(Real("sound_replace", {static_cast<double>(before + 5)}), 0);
  EXPECT_EQ(errors.errors(), (Errors{{"Trying to delete non-existing sound.", false},
                                     {"Trying to replace non-existing sound.", false}}));
}

TEST_F(ResourceBuiltinsTest, RoomSettersChangeTheDefinitionRoom) {
  const double r0 = Room_Add(), r1 = Room_Add();
  ASSERT_EQ(r1, r0 + 1);
  // room_set_width rounds the room index: r0 + 0.7 selects r1, while r0 keeps its default width of
  // 640.
  Do("room_set_width", {r0 + 0.7, 300});  // rounds to the second room
  EXPECT_EQ(Room_Data(1 + static_cast<int32_t>(r0))->m_Width, 300);
  EXPECT_EQ(Room_Data(static_cast<int32_t>(r0))->m_Width, 640);
  // room_instance_add truncates instead. r0 + 0.7 selects r0, x 10.9 becomes 10 and object 3.9
  // becomes 3. The instance's id in the definition matches the answer.
  const double id = Real("room_instance_add", {r0 + 0.7, 10.9, 20, 3.9});  // truncates to the first
  const RoomDefinition* def = Room_Data(static_cast<int32_t>(r0))->Definition();
  ASSERT_EQ(def->instances.Count(), 1);
  EXPECT_EQ(def->instances[0].id, id);
  EXPECT_EQ(def->instances[0].x, 10);
  EXPECT_EQ(def->instances[0].objectIndex, 3);
  Do("room_instance_clear", {r0});
  EXPECT_EQ(def->instances.Count(), 1);
  // For a room that does not exist, adding an instance answers -1.
  EXPECT_EQ(Real("room_instance_add", {r0 + 9, 0, 0, 0}), -1);

  CRoom* room = Room_Data(static_cast<int32_t>(r0));
  const RoomView before = room->m_Views[7];
  // The arguments are: room, view, visible, then 13 more values. View 8 lies past the last view,
  // 7, so nothing changes.
  std::vector<double> view{r0, 8, 1, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  Do("room_set_view", view);
  EXPECT_EQ(room->m_Views[7].xview, before.xview);
  view[1] = 7;
  view[3] = 2.5;
  view[15] = 4.5;
  // In view 7, x 2.5 arrives as 2 and object 4.5 arrives as 4.
  Do("room_set_view", view);
  EXPECT_EQ(room->m_Views[7].visible, 1);
  EXPECT_EQ(room->m_Views[7].xview, 2.0f);
  EXPECT_EQ(room->m_Views[7].object, 4);
  view[4] = 1e12;  // beyond 32 bits: the most negative integer
  Do("room_set_view", view);
  EXPECT_EQ(room->m_Views[7].yview, -2147483648.0f);

  // Index 2 is the background slot. The checks read visible 1, background 3, x 1.5, horizontal
  // tiling 0, horizontal speed 0.25 and alpha 0.5 from the matching positions.
  Do("room_set_background", {r0, 2, 1, 0, 3, 1.5, 2, 0, 1, 0.25, 0, 0.5});
  const RoomBackground& b = room->m_Backgrounds[2];
  EXPECT_EQ(b.visible, 1);
  EXPECT_EQ(b.index, 3);
  EXPECT_EQ(b.x, 1.5f);
  EXPECT_EQ(b.htiled, 0);
  EXPECT_EQ(b.hspeed, 0.25f);
  EXPECT_EQ(b.alpha, 0.5f);
  // Colour 255.5 is stored as 256. The show-colour flag is set to 0.
  Do("room_set_background_colour", {r0, 255.5, 0});
  EXPECT_EQ(room->m_Colour, 256);
  EXPECT_EQ(room->m_ShowColour, 0);
  Call("room_set_caption", {R(r0), Str("Hall")});
  EXPECT_STREQ(room->m_Caption, "Hall");
  // A number given where a caption is expected clears the caption to null, rather than converting
  // the number to text.
  Call("room_set_caption", {R(r0), R(4)});  // a number is no text
  EXPECT_EQ(room->m_Caption, nullptr);
  Call("room_set_code", {R(r0), Str("x = 1;")});
  EXPECT_STREQ(room->m_CreationCodeText, "x = 1;");
  // 0.5 counts as true for both the persistent flag and the views flag.
  Do("room_set_persistent", {r0, 0.5});
  Do("room_set_view_enabled", {r0, 0.5});
  EXPECT_EQ(room->m_Persistent, 1);
  EXPECT_EQ(room->m_ViewsEnabled, 1);
}

TEST_F(ResourceBuiltinsTest, TilesNeedTheBackgroundFirst) {
  const double r = Room_Add();
  const double back = Background_AddEmpty();
  {
    testsupport::ErrorRecorder errors;
    // A missing background is reported even though the room is missing too, which shows the
    // background is checked first.
    EXPECT_EQ(Real("room_tile_add", {r + 5, back + 1, 0, 0, 8, 8, 0, 0, 0}), -1);
    EXPECT_EQ(errors.errors(), (Errors{{"Background does not exist.", false}}));
  }
  // With a valid background, a missing room answers -1 and reports nothing.
  EXPECT_EQ(Real("room_tile_add", {r + 5, back, 0, 0, 8, 8, 0, 0, 0}), -1);  // no room: quiet
  const RoomDefinition* def = Room_Data(static_cast<int32_t>(r))->Definition();
  struct Case {
    double alpha;
    uint32_t blend;
  };
  // Alpha becomes the colour's top byte: 2 clamps to 0xFF, 0.5 gives 0x7F, and -1 and NaN both
  // give 0. The lower 24 bits stay 0xFFFFFF.
  for (const Case& c : {Case{2, 0xFFFFFFFFu}, {0.5, 0x7FFFFFFFu}, {-1, 0x00FFFFFFu},
                        {std::numeric_limits<double>::quiet_NaN(), 0x00FFFFFFu}}) {
    SCOPED_TRACE(c.alpha);
    // The arguments after the room and background are: left 1, top 2, width 8, height 8, x 4.5, y
    // 5, depth 6, xscale 2, yscale 0.5 and alpha. The stored x is 4.
    const double id = Real("room_tile_add_ext", {r, back, 1, 2, 8, 8, 4.5, 5, 6, 2, 0.5, c.alpha});
    const RoomTileDef& t = def->tiles[def->tiles.Count() - 1];
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.colour, c.blend);
    EXPECT_EQ(t.x, 4);
    EXPECT_EQ(t.xscale, 2.0f);
  }
  // The plain form takes no alpha and stores the opaque white 0xFFFFFFFF. A successful call
  // answers a positive id.
  EXPECT_GT(Real("room_tile_add", {r, back, 0, 0, 8, 8, 0, 0, 0}), 0);
  EXPECT_EQ(def->tiles[def->tiles.Count() - 1].colour, 0xFFFFFFFFu);
  // After a clear, the room definition holds no tiles.
  Do("room_tile_clear", {r});
  EXPECT_EQ(Room_Data(static_cast<int32_t>(r))->Definition()->tiles.Count(), 0);
}

TEST_F(ResourceBuiltinsTest, RoomTableChanges) {
  const double r = Room_Add();
  testsupport::ErrorRecorder errors;
  // Duplicating a missing room answers 0 with an error. A successful duplicate answers the index
  // of a new room that exists.
  EXPECT_EQ(Real("room_duplicate", {r + 3}), 0);
  const double copy = Real("room_duplicate", {r});
  EXPECT_EQ(Real("room_exists", {copy}), 1);
  // Assigning with the second argument naming no room is reported as an error, and no room at r +
  // 7 comes into being.
  Do("room_assign", {r, r + 7});
  EXPECT_EQ(errors.errors(), (Errors{{"Trying to duplicate non-existing room.", false},
                                     {"Error assigning a room.", false}}));
  EXPECT_EQ(Call("room_get_name", {R(r + 7)}).text, "<undefined>");
}

}  // namespace
}  // namespace builtintest
