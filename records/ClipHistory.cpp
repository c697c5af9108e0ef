/*
 * Converts a clip's edit history between its in-memory form and a JSON tree, and refuses a whole
 * document as soon as one part breaks a rule. Reading runs from readClipHistory through readStep
 * and its smaller readers, then ends in referencesHold once every step is known. Writing takes the
 * mirrored path from writeClipHistory through stepToJson and checks nothing, so a caller must hand
 * it a history that the reader would accept. Both directions share the state words and the rule
 * that an absent key stands for an empty value. The files named in a history are not opened here.
 */
#include "records/ClipHistory.h"

#include "records/RecordJson.h"

#include <set>

namespace orvantide::records
{
namespace
{
    // readClipHistory compares this text exactly, so changing it makes documents already written
    // unreadable.
    constexpr const char* formatText = "Orvantide clip history";

    // The position of a word is the numeric value of its StepState: index 2, "reverted", is read
    // as (StepState) 2 and written from it. Reordering the enum or this list alone would silently
    // give stored steps another state.
    const char* const stateWords[] = { "pending",  "applied", "reverted",  "uncertain",
                                       "replaced", "undone",  "notApplied" };

    using cliphistory::FileRecord;
    using cliphistory::Placement;
    using cliphistory::StepState;

    // Gives an empty string when the key is absent, so a reader can't tell a missing text from an
    // empty one; fields that must be filled are checked by the callers.
    juce::String textOf (const juce::var& object, const char* key)
    {
        return object.getProperty (key, {}).toString();
    }

    // The match is exact, so "Applied" is refused. On false the state keeps its former value.
    bool stateFromWord (const juce::String& word, StepState& state)
    {
        for (int i = 0; i < (int) std::size (stateWords); ++i)
        {
            if (word == stateWords[i])
            {
                state = (StepState) i;
                return true;
            }
        }

        return false;
    }

    //==============================================================================
    // Reading

    bool readPlacement (const juce::var& value, Placement& placement)
    {
        placement = {};
        const auto* object = value.getDynamicObject();

        if (object == nullptr)
            return false;

        const auto trackIndex = recordjson::wholeNumber32 (object->getProperty ("trackIndex"));
        const auto start = recordjson::finiteNumber (object->getProperty ("startBeats"));
        const auto length = recordjson::finiteNumber (object->getProperty ("lengthBeats"));

        if (! trackIndex || ! start || ! length || *start < 0.0 || *length < 0.0)
            return false;

        placement.trackName = object->getProperty ("trackName").toString();
        placement.trackIndex = *trackIndex;
        placement.startBeats = *start;
        placement.lengthBeats = *length;

        // Both time signature keys are optional. An absent key leaves the default from the reset
        // above, but a key that is present without a whole number refuses the placement.
        const auto readSignatureValue = [object] (const char* key, int32_t& field)
        {
            if (! object->hasProperty (key))
                return true;

            const auto number = recordjson::wholeNumber32 (object->getProperty (key));
            field = number.value_or (0);
            return number.has_value();
        };

        return readSignatureValue ("timeSigNumerator", placement.timeSigNumerator)
               && readSignatureValue ("timeSigDenominator", placement.timeSigDenominator);
    }

    /** An absent key or null is an empty record; an object must name a file and hold its whole
        signature; anything else refuses the document. */
    bool readFileRecord (const juce::var& value, FileRecord& record)
    {
        // Cleared first, so an absent record never leaves the previous content behind.
        record = {};

        if (value.isVoid() || value.isUndefined())
            return true;

        const auto* object = value.getDynamicObject();

        if (object == nullptr)
            return false;

        const auto path = object->getProperty ("path").toString();
        const auto signature = object->getProperty ("signature");
        const auto* facts = signature.getDynamicObject();

        if (path.isEmpty() || facts == nullptr)
            return false;

        const auto size = recordjson::wholeNumber (facts->getProperty ("size"));
        const auto modified = recordjson::wholeNumber (facts->getProperty ("modifiedMilliseconds"));
        const auto frames = recordjson::wholeNumber (facts->getProperty ("frames"));
        const auto rate = recordjson::finiteNumber (facts->getProperty ("sampleRate"));
        const auto bits = recordjson::wholeNumber32 (facts->getProperty ("bitDepth"));
        const auto channels = recordjson::wholeNumber32 (facts->getProperty ("channels"));

        // All six numbers must be there; a partial signature is refused rather than filled up with
        // zeros.
        if (! size || ! modified || ! frames || ! rate || ! bits || ! channels)
            return false;

        record.path = path;
        // These values follow the field order of the facts, not the order in which they were read
        // above. The path is stored a second time here, since the JSON holds it only once.
        record.facts = { path, *size, *modified, *rate, *bits, *channels, *frames };
        return true;
    }

    // The region is optional: without an object the step keeps its defaults and the read succeeds.
    // When present, it must start at sample 0 or later and span at least one sample.
    bool readInputRegion (const juce::var& value, cliphistory::Step& step)
    {
        if (value.getDynamicObject() == nullptr)
            return true;

        const auto start = recordjson::wholeNumber (value.getProperty ("startSample", {}));
        const auto length = recordjson::wholeNumber (value.getProperty ("lengthSamples", {}));

        if (! readFileRecord (value.getProperty ("combinedRender", {}), step.combinedRender) || ! start
            || ! length || *start < 0 || *length < 1)
            return false;

        step.startSample = *start;
        step.lengthSamples = *length;
        return true;
    }

    // Called only for steps whose rule is "rerun", where the object is required. The guide's file
    // record may be absent and then stays empty, but its placement may not.
    bool readRerun (const juce::var& value, cliphistory::RerunRecipe& rerun)
    {
        if (value.getDynamicObject() == nullptr)
            return false;

        rerun.engine = textOf (value, "engine");
        rerun.tightness = textOf (value, "tightness");
        rerun.guideClipName = textOf (value, "guideClipName");
        return readFileRecord (value.getProperty ("guide", {}), rerun.guide)
               && readPlacement (value.getProperty ("guidePlacement", {}), rerun.guidePlacement);
    }

    // Optional like the input region. The fields are filled before they are checked, so after a
    // false return the data must be dropped.
    bool readEditorData (const juce::var& value,
                         const juce::String& historyId,
                         const juce::String& stepId,
                         cliphistory::EditorData& data)
    {
        if (value.getDynamicObject() == nullptr)
            return true;

        data.kind = textOf (value, "kind");
        data.editorId = textOf (value, "editorId");
        data.editorVersion = textOf (value, "editorVersion");
        data.voiceModelFingerprint = textOf (value, "voiceModelFingerprint");
        data.file = textOf (value, "file");
        data.hash = textOf (value, "hash");

        const auto size = recordjson::wholeNumber (value.getProperty ("size", {}));

        // The file must be a relative path under this history's own folder and begin with the
        // step's id: for history "h1" and step "s1", "data/h1/s1.bin" passes and "data/h2/s1.bin"
        // does not. Both ids have been validated before this call, so they can't bring in
        // separators or dots themselves.
        if ((data.kind != "araArchive" && data.kind != "tuneEdits")
            || ! data.file.startsWith ("data/" + historyId + "/" + stepId) || data.file.contains ("..")
            || ! size || *size < 1 || data.hash.length() != 16)
            return false;

        data.size = *size;

        if (auto* ids = value.getProperty ("araPersistentIds", {}).getDynamicObject())
            for (const auto& member : ids->getProperties())
                data.araPersistentIds.emplace_back (member.name.toString(), member.value.toString());

        return true;
    }

    // The states for which readStep insists on an output file. Pending, uncertain and notApplied
    // steps may be stored without one.
    bool needsOutput (StepState state)
    {
        return state == StepState::applied || state == StepState::reverted || state == StepState::replaced
               || state == StepState::undone;
    }

    // Expects a freshly made step, because the optional parts leave their fields untouched when
    // absent. The id is checked first, since the editor data's path is tested against it.
    bool readStep (const juce::var& value,
                   const juce::String& historyId,
                   std::set<juce::String>& seenIds,
                   cliphistory::Step& step)
    {
        if (value.getDynamicObject() == nullptr)
            return false;

        step.stepId = textOf (value, "stepId");
        step.tool = textOf (value, "tool");
        step.operation = textOf (value, "operation");
        step.operationId = textOf (value, "operationId");
        step.groupId = textOf (value, "groupId");
        step.parent = textOf (value, "parent");
        step.clipName = textOf (value, "clipName");
        step.replaces = textOf (value, "replaces");
        step.replacedBy = textOf (value, "replacedBy");
        const auto rule = textOf (value, "laterStepRule");

        if (! isValidClipHistoryId (step.stepId) || seenIds.count (step.stepId) > 0)
            return false;

        const auto n = recordjson::wholeNumber32 (value.getProperty ("n", {}));
        const auto time = recordjson::wholeNumber (value.getProperty ("time", {}));

        if (! n || ! time || ! stateFromWord (textOf (value, "state"), step.state))
            return false;

        step.n = *n;
        step.time = *time;

        // readFileRecord accepts an absent record, so the input, which every step needs, is also
        // tested for being empty. The other three records may be missing at this point.
        if (! readFileRecord (value.getProperty ("input", {}), step.input) || step.input.isEmpty()
            || ! readFileRecord (value.getProperty ("restore", {}), step.restore)
            || ! readFileRecord (value.getProperty ("output", {}), step.output)
            || ! readFileRecord (value.getProperty ("revertCopy", {}), step.revertCopy)
            || ! readPlacement (value.getProperty ("placement", {}), step.placement))
            return false;

        // The rule has no default: a missing or unknown word refuses the step.
        if (rule == "ask")
            step.laterStepRule = cliphistory::LaterStepRule::ask;
        else if (rule == "rerun")
            step.laterStepRule = cliphistory::LaterStepRule::rerun;
        else
            return false;

        // Must come after both the state and the output have been read, as it compares the two.
        if (needsOutput (step.state) && step.output.isEmpty())
            return false;

        if (! readInputRegion (value.getProperty ("inputRegion", {}), step))
            return false;

        if (step.laterStepRule == cliphistory::LaterStepRule::rerun
            && ! readRerun (value.getProperty ("rerun", {}), step.rerun))
            return false;

        if (! readEditorData (value.getProperty ("editorData", {}), historyId, step.stepId, step.editorData))
            return false;

        seenIds.insert (step.stepId);
        return true;
    }

    // Runs after all steps are loaded because a reference may point forward: a step's replacedBy
    // can name one that comes later in the array. An empty id means no reference, and a step may
    // not be its own parent.
    bool referencesHold (const cliphistory::History& history)
    {
        const auto names = [&history] (const juce::String& id)
        { return id.isEmpty() || history.findStep (id) != nullptr; };

        for (const auto& step : history.steps)
            if (! names (step.parent) || ! names (step.replaces) || ! names (step.replacedBy)
                || step.parent == step.stepId)
                return false;

        return true;
    }

    //==============================================================================
    // Writing

    juce::var placementToJson (const Placement& placement)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("trackName", placement.trackName);
        object->setProperty ("trackIndex", placement.trackIndex);
        object->setProperty ("startBeats", placement.startBeats);
        object->setProperty ("lengthBeats", placement.lengthBeats);

        // Written as a pair or not at all. With 4 and 0, both keys are left out and the reader
        // falls back to the defaults.
        if (placement.timeSigNumerator > 0 && placement.timeSigDenominator > 0)
        {
            object->setProperty ("timeSigNumerator", placement.timeSigNumerator);
            object->setProperty ("timeSigDenominator", placement.timeSigDenominator);
        }

        // The var takes over the reference-counted object, so the unique_ptr has to release it;
        // otherwise both would delete it.
        return juce::var (object.release());
    }

    // An empty record becomes a void value, which readFileRecord turns back into an empty record.
    juce::var fileRecordToJson (const FileRecord& record)
    {
        if (record.isEmpty())
            return {};

        auto signature = std::make_unique<juce::DynamicObject>();
        // The 64-bit counts go out as doubles, which hold whole numbers exactly up to 2^53, about
        // 9 million billion.
        signature->setProperty ("size", (double) record.facts.size);
        signature->setProperty ("modifiedMilliseconds", (double) record.facts.modifiedMilliseconds);
        signature->setProperty ("sampleRate", record.facts.sampleRate);
        signature->setProperty ("bitDepth", record.facts.bitDepth);
        signature->setProperty ("channels", record.facts.channels);
        signature->setProperty ("frames", (double) record.facts.frames);

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("path", record.path);
        object->setProperty ("signature", juce::var (signature.release()));
        return juce::var (object.release());
    }

    juce::var rerunToJson (const cliphistory::RerunRecipe& rerun)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("engine", rerun.engine);
        object->setProperty ("tightness", rerun.tightness);
        object->setProperty ("guide", fileRecordToJson (rerun.guide));
        object->setProperty ("guidePlacement", placementToJson (rerun.guidePlacement));
        object->setProperty ("guideClipName", rerun.guideClipName);
        return juce::var (object.release());
    }

    // The names become property keys, so if a name occurs twice in the list, the later value
    // replaces the earlier one.
    juce::var editorDataToJson (const cliphistory::EditorData& data)
    {
        auto ids = std::make_unique<juce::DynamicObject>();

        for (const auto& [name, value] : data.araPersistentIds)
            ids->setProperty (name, value);

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("kind", data.kind);
        object->setProperty ("editorId", data.editorId);
        object->setProperty ("editorVersion", data.editorVersion);

        if (data.voiceModelFingerprint.isNotEmpty())
            object->setProperty ("voiceModelFingerprint", data.voiceModelFingerprint);

        object->setProperty ("araPersistentIds", juce::var (ids.release()));
        object->setProperty ("file", data.file);
        object->setProperty ("size", (double) data.size);
        object->setProperty ("hash", data.hash);
        return juce::var (object.release());
    }

    // Optional texts and records are left out when empty, which the reader takes as the same
    // thing.
    juce::var stepToJson (const cliphistory::Step& step)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        const auto setIfNotEmpty = [&object] (const char* key, const juce::String& text)
        {
            if (text.isNotEmpty())
                object->setProperty (key, text);
        };
        const auto setFileIfNotEmpty = [&object] (const char* key, const FileRecord& record)
        {
            if (! record.isEmpty())
                object->setProperty (key, fileRecordToJson (record));
        };

        object->setProperty ("stepId", step.stepId);
        object->setProperty ("n", step.n);
        object->setProperty ("tool", step.tool);
        object->setProperty ("operation", step.operation);
        object->setProperty ("operationId", step.operationId);
        setIfNotEmpty ("groupId", step.groupId);
        object->setProperty ("time", (double) step.time);
        object->setProperty ("state", clipHistoryStepStateName ((int32_t) step.state));
        object->setProperty ("parent", step.parent);
        object->setProperty ("input", fileRecordToJson (step.input));
        setFileIfNotEmpty ("restore", step.restore);
        setFileIfNotEmpty ("output", step.output);
        setFileIfNotEmpty ("revertCopy", step.revertCopy);
        object->setProperty ("placement", placementToJson (step.placement));
        setIfNotEmpty ("clipName", step.clipName);

        // The length test matches readInputRegion, which would refuse the whole document over a
        // region shorter than one sample.
        if (! step.combinedRender.isEmpty() && step.lengthSamples > 0)
        {
            auto region = std::make_unique<juce::DynamicObject>();
            region->setProperty ("combinedRender", fileRecordToJson (step.combinedRender));
            region->setProperty ("startSample", (double) step.startSample);
            region->setProperty ("lengthSamples", (double) step.lengthSamples);
            object->setProperty ("inputRegion", juce::var (region.release()));
        }

        const auto rerun = step.laterStepRule == cliphistory::LaterStepRule::rerun;
        object->setProperty ("laterStepRule", rerun ? "rerun" : "ask");

        if (rerun)
            object->setProperty ("rerun", rerunToJson (step.rerun));

        // The file path decides whether there is editor data at all; with an empty path the other
        // fields are not written.
        if (step.editorData.file.isNotEmpty())
            object->setProperty ("editorData", editorDataToJson (step.editorData));

        setIfNotEmpty ("replaces", step.replaces);
        setIfNotEmpty ("replacedBy", step.replacedBy);
        return juce::var (object.release());
    }
} // namespace

namespace cliphistory
{
    bool isOpen (StepState state) { return state == StepState::pending || state == StepState::uncertain; }

    // The pointer refers to the element inside steps, so it is good only while that element stays
    // in place. Null when no step has the id.
    const Step* History::findStep (const juce::String& stepId) const
    {
        for (const auto& step : steps)
            if (step.stepId == stepId)
                return &step;

        return nullptr;
    }

    Step* History::findStep (const juce::String& stepId)
    {
        // as_const selects the const overload; without it this function would call itself forever.
        // Casting the const away is allowed because this object is not const here.
        return const_cast<Step*> (std::as_const (*this).findStep (stepId));
    }

    bool History::hasOpenStep() const
    {
        for (const auto& step : steps)
            if (isOpen (step.state))
                return true;

        return false;
    }
} // namespace cliphistory

// On false the history may already hold the ids and some of the steps, so the caller must not use
// it. An empty steps array is accepted.
bool readClipHistory (const juce::var& document, cliphistory::History& history)
{
    history = {};

    if (document.getDynamicObject() == nullptr || textOf (document, "format") != formatText)
        return false;

    const auto version = recordjson::wholeNumber32 (document.getProperty ("version", {}));

    if (! version || *version != 1)
        return false;

    history.version = *version;
    history.historyId = textOf (document, "historyId");
    history.clipName = textOf (document, "clipName");

    if (! isValidClipHistoryId (history.historyId)
        || ! readPlacement (document.getProperty ("placement", {}), history.placement))
        return false;

    // getProperty returns a temporary, but it shares its array with the document, which keeps the
    // pointer alive through the loop.
    const auto* steps = document.getProperty ("steps", {}).getArray();

    if (steps == nullptr)
        return false;

    std::set<juce::String> seenIds;

    for (const auto& value : *steps)
    {
        cliphistory::Step step;

        if (! readStep (value, history.historyId, seenIds, step))
            return false;

        history.steps.push_back (std::move (step));
    }

    return referencesHold (history);
}

// The version is written as it stands in the history, and readClipHistory accepts only 1.
juce::var writeClipHistory (const cliphistory::History& history)
{
    juce::Array<juce::var> steps;

    for (const auto& step : history.steps)
        steps.add (stepToJson (step));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("format", formatText);
    object->setProperty ("version", history.version);
    object->setProperty ("historyId", history.historyId);
    object->setProperty ("clipName", history.clipName);
    object->setProperty ("placement", placementToJson (history.placement));
    object->setProperty ("steps", steps);
    return juce::var (object.release());
}

// A number outside the list, such as -1 or 7, gives "uncertain", which the reader counts as an
// open state.
juce::String clipHistoryStepStateName (int32_t state)
{
    return state >= 0 && state < (int32_t) std::size (stateWords) ? stateWords[state] : "uncertain";
}

// Allows 1 to 80 ASCII letters, digits, hyphens and underscores. Slashes and dots are excluded
// because ids form parts of the editor data's path, so "a/b" and "a.b" both fail.
bool isValidClipHistoryId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 80
           && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}
} // namespace orvantide::records
