/*
 * Checks how the API's records become JSON and how JSON commands become calls on the model.
 * Records are turned into nodes of a tree, which can later be refreshed in place, and writeFrame
 * turns a node into text. In the other direction a table of commands is fed straight to a server
 * over a fake model; the calls are posted to the message thread, so that thread has to be drained
 * before they are compared.
 */
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/vapi/FakeModel.h"

#include "vapi/Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

namespace
{
namespace arranger_document_test
{
using testing_support::FakeVapiModel;
using testing_support::LogCapture;

using Tree = rapidjson::GenericDocument<rapidjson::UTF8<>, vapi::Allocator>;

/** Runs everything posted to the message thread so far. */
void drainMessageThread()
{
    // Posted messages run in order, so once this one has set its flag, those posted before it have
    // run too. The flag is shared with the lambda because the lambda may still be queued after a
    // timeout has ended this function.
    auto done = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([done] { *done = true; });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return done->load(); }, 1000));
}

// The members stand in the order the writer must keep, since the comparison is by text. Values
// that builtRecord doesn't set show the record's defaults.
std::string const kBuiltArranger =
    R"({"id":11215,"value":{"playing":{"id":28,"value":false},"recording":{"id":43,"value":false},)"
    R"("split_note_number":{"id":47,"value":54},"tempo":{"id":58,"value":120},"tempo_locked":{"id":60,"value":0},)"
    R"("time_signature":{"id":1066,"value":{"numerator":3,"denominator":4}},"tap_reset":{"id":79,"value":null},)"
    R"("transposition":{"id":99,"value":0},"octave":{"id":110,"value":0},"syncro_start":{"id":144,"value":false},)"
    R"("syncro_stop":{"id":150,"value":false},"chords_bass":{"id":256,"value":true},)"
    R"("chords_arranger":{"id":266,"value":true},"chords_memory":{"id":283,"value":false},)"
    R"("fade_in":{"id":300,"value":false},"fade_out":{"id":303,"value":false},"midi_panic":{"id":1036,"value":null}}})";

vapi::document::arranger builtRecord()
{
    vapi::document::arranger record;
    auto& a = record.m_value;
    a.m_splitNoteNumber.m_value = 54;
    a.m_tempo.m_value = 120;
    a.m_timeSignature.m_value = { 3, 4 };
    a.m_chordsBass.m_value = true;
    a.m_chordsArranger.m_value = true;
    return record;
}

TEST(VapiNodeTest, TheArrangerDocumentKeepsItsOrderWhenRefreshed)
{
    // The pool is declared before the tree because the tree's nodes live in it and must not
    // outlive it.
    vapi::Allocator pool(65536);
    Tree tree(rapidjson::kObjectType, &pool);
    auto record = builtRecord();
    // Given a parent, toJSON adds the record's node to it under the record's name. The later calls
    // pass nullptr and update the node made here.
    auto* node = vapi::object::toJSON(&record, &tree, pool);
    EXPECT_EQ(vapi::writeFrame(vapi::server::N_DOCUMENT, *node), kBuiltArranger);

    // Refreshing one field through its own node reaches the tree, also for the first
    // fields, whose object grew past its first capacity after they were made.
    record.m_value.m_playing.m_value = true;
    auto* playing = vapi::object::toJSON(&record.m_value.m_playing, nullptr, pool);
    // N_ARRANGER wraps the field's node in the arranger's id, giving a small notification;
    // N_DOCUMENT above wrote a node that already carried that id, so nothing was added.
    EXPECT_EQ(vapi::writeFrame(vapi::server::N_ARRANGER, *playing), R"({"id":11215,"value":{"id":28,"value":true}})");

    record.m_value.m_tempo.m_value = 96;
    record.m_value.m_timeSignature.m_value = { 6, 8 };
    auto* refreshed = vapi::object::toJSON(&record, nullptr, pool);
    // The same address shows that the node was updated in place. A second node would leave the
    // tree holding stale values or a duplicate member.
    EXPECT_EQ(refreshed, node);
    std::string expected = kBuiltArranger;
    // The patterns include the field's id or name, so the first match is the right one:
    // "value":false alone would also fit recording and others. The assertion leaves just the
    // lambda, before replace could throw on npos.
    auto replace = [&](std::string const& from, std::string const& to) {
        auto const at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace(R"("id":28,"value":false)", R"("id":28,"value":true)");
    replace(R"("id":58,"value":120)", R"("id":58,"value":96)");
    replace(R"("numerator":3,"denominator":4)", R"("numerator":6,"denominator":8)");
    // Writing the whole tree also proves that the refreshes added no second "arranger" member and
    // moved no field.
    EXPECT_EQ(vapi::writeFrame(vapi::server::N_DOCUMENT, tree), "{\"arranger\":" + expected + "}");
}

TEST(VapiNodeTest, DoublesAreWrittenWithAFractionAndNeverAsNonNumbers)
{
    // JSON has no NaN or infinity, so these become 0.0, and a whole number keeps its fraction: 96
    // is written as 96.0, which a reader still takes for a double.
    struct Case
    {
        double timestamp;
        char const* text;
    };
    Case const cases[] = {
        { 96.0, "96.0" },
        { 0.5, "0.5" },
        { std::numeric_limits<double>::quiet_NaN(), "0.0" },
        { std::numeric_limits<double>::infinity(), "0.0" },
        { -std::numeric_limits<double>::infinity(), "0.0" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.text);
        vapi::Allocator pool(65536);
        Tree tree(rapidjson::kObjectType, &pool);
        vapi::document::cursor record;
        record.m_value = { c.timestamp, 2, 3, -1, 4 };
        auto* node = vapi::object::toJSON(&record, &tree, pool);
        auto const text = vapi::writeFrame(vapi::server::N_DOCUMENT, *node);
        EXPECT_EQ(text, std::string(R"({"id":74172,"value":{"timestamp":)") + c.text
                            + R"(,"beat":2,"measure":3,"rmeasure":-1,"loops":4}})");
        // A plain parse, with no flags that would admit NaN or Inf, confirms that the text is
        // standard JSON.
        rapidjson::Document parsed;
        EXPECT_FALSE(parsed.Parse(text.c_str()).HasParseError());
    }
}

struct CommandCase
{
    char const* node; // the arranger document's value
    // Puts the fake model into the state the command meets, which decides whether a toggle is
    // needed.
    std::function<void(vapi::ArrangerState&)> given;
    std::vector<std::string> calls; // on the message thread
    std::string line; // the one error line, or empty
};

// Limits are tested on both sides where both matter: tempo 40 and 240 pass, 39 and 241 are refused
// with one line. On/off commands name the wanted state while the model mostly offers toggles, so a
// call is expected just when the two differ: 283 with true calls nothing if the chords are already
// locked, and false then toggles them.
std::vector<CommandCase> commandCases()
{
    auto none = [](vapi::ArrangerState&) {};
    auto playing = [](vapi::ArrangerState& s) { s.playing = true; };
    // Some fields are the inverse of the model's flag: 256 with true toggles when hasManualBass is
    // set, and 266 with false toggles percussion only. Syncro is a set of bits, 1 for id 144 and 2
    // for id 150, so state 3 with 150 set to false calls toggleSyncro 2. Ids 79 and 1036 ignore
    // what the value is, but the member must be present. Ids 43 and 1066 are accepted without a
    // call or a line.
    return {
        { R"({"id":58,"value":39})", none, {}, "API: Tempo set not inside limits" },
        { R"({"id":58,"value":40})", none, { "setTempo 40" }, "" },
        { R"({"id":58,"value":240})", none, { "setTempo 240" }, "" },
        { R"({"id":58,"value":241})", none, {}, "API: Tempo set not inside limits" },
        { R"({"id":58,"value":120.0})", none, {}, "API: arranger::tempo::id IsInt == false" },
        { R"({"id":47,"value":-1})", none, {}, "API: Split note number set not inside limits" },
        { R"({"id":47,"value":128})", none, {}, "API: Split note number set not inside limits" },
        { R"({"id":47,"value":0})", none, { "setSplitNoteNumber 0" }, "" },
        { R"({"id":47,"value":127})", none, { "setSplitNoteNumber 127" }, "" },
        { R"({"id":99,"value":49})", none, {}, "API: Transposition set not inside limits" },
        { R"({"id":99,"value":-48})", none, { "setTransposition -48" }, "" },
        { R"({"id":110,"value":5})", none, {}, "API: Octave set not inside limits" },
        { R"({"id":110,"value":-4})", none, { "setOctave -4" }, "" },
        { R"({"id":28,"value":true})", playing, {}, "" },
        { R"({"id":28,"value":true})", none, { "play" }, "" },
        { R"({"id":28,"value":false})", playing, { "stop" }, "" },
        { R"({"id":28,"value":false})", none, {}, "" },
        { R"({"id":28,"value":"yes"})", none, {}, "API: arranger::playing::id IsBool == false" },
        { R"({"id":60,"value":true})", none, { "setTempoLocked 1" }, "" },
        { R"({"id":60,"value":1})", none, {}, "API: arranger::tempo_locked::id IsBool == false" },
        { R"({"id":283,"value":true})", [](auto& s) { s.chordsLocked = true; }, {}, "" },
        { R"({"id":283,"value":false})", [](auto& s) { s.chordsLocked = true; }, { "toggleChordsLocked" }, "" },
        { R"({"id":266,"value":true})", none, {}, "" },
        { R"({"id":266,"value":false})", none, { "togglePercussionOnly" }, "" },
        { R"({"id":256,"value":true})", [](auto& s) { s.hasManualBass = true; }, { "toggleManualBass" }, "" },
        { R"({"id":256,"value":true})", none, {}, "" },
        { R"({"id":144,"value":true})", none, { "toggleSyncro 1" }, "" },
        { R"({"id":150,"value":true})", [](auto& s) { s.syncro = 2; }, {}, "" },
        { R"({"id":150,"value":false})", [](auto& s) { s.syncro = 3; }, { "toggleSyncro 2" }, "" },
        { R"({"id":300,"value":true})", [](auto& s) { s.fadeState = 1; }, {}, "" },
        { R"({"id":303,"value":true})", none, { "fadeOut" }, "" },
        { R"({"id":79,"value":null})", none, { "tapTempoReset" }, "" },
        { R"({"id":1036,"value":null})", none, { "midiPanic" }, "" },
        { R"({"id":1036,"value":"now"})", none, { "midiPanic" }, "" },
        { R"({"id":79})", none, {}, "API: arranger requires \"value\" member" },
        { R"({"value":1})", none, {}, "API: arranger requires \"id\" member" },
        { R"({"id":43,"value":true})", none, {}, "" },
        { R"({"id":1066,"value":{}})", none, {}, "" },
    };
}

TEST(VapiArrangerCommandTest, EachCommandCallsTheModelOnTheMessageThreadOrLogsOneLine)
{
    for (auto const& c : commandCases())
    {
        SCOPED_TRACE(c.node);
        FakeVapiModel model;
        // A new model and server for each case keep state and counted bad messages from reaching
        // the next one. The server is never adapted: the message is handed to it directly.
        vapi::server server(model, 0);
        model.edit(c.given);
        LogCapture log;
        server.messageReceived(std::string(R"({"id":11215,"value":)") + c.node + "}");
        // Without draining, a case that expects no calls would pass even if a wrong call were
        // still queued.
        drainMessageThread();
        EXPECT_EQ(model.operations(), c.calls);
        for (auto const& call : model.calls())
            EXPECT_TRUE(call.onMessageThread) << call.text;
        testing_support::expectNoLineOrOnly(log, c.line, spdlog::level::err);
    }
}
} // namespace arranger_document_test
} // namespace
