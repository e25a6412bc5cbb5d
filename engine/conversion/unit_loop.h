// The unit loop: walks a rule book's layout over the input, unit by unit, along the sequences.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/conversion/reading_stop.h"
#include "engine/conversion/record_lines.h"
#include "engine/reading/input_buffer.h"
#include "engine/reading/unit_locator.h"
#include "engine/rulebook/layout_node.h"

namespace kado {

class DestinationHandler;
class ReadContext;
class RegelBok;
struct Action;

// Receives the reading progress: task (always 1) and percent of the input's bytes read.
using ProgressCallback = std::function<void(long task, long percent)>;

// One walk of a loaded rule book's layout; reads into a DestinationHandler's read tree and
// applies the transitions' actions.
class UnitLoop {
public:
    // Reads with `ruleBook` (loaded, with `layoutRoot` from its Load) into `destination`.
    // `inputName` and `ruleBookPath` only name things in messages.
    UnitLoop(RegelBok& ruleBook, const LayoutNode& layoutRoot, DestinationHandler& destination,
             std::u16string inputName, std::u16string ruleBookPath);

    // Reports progress from buffers attached to the input; `fileSize` is the input's size in bytes.
    void setProgress(ProgressCallback callback, std::int64_t fileSize);

    // Reads units inside `node` from `text` into `context` until the node's sequence ends or no
    // candidate is left; count -1 means no limit, n >= 0 stops after n + 1 units. Returns the
    // number of units read. A unit that cannot be found where the state may not end raises 562.
    long RecursiveRead(const LayoutNode& node, ReadContext& context, InputBuffer& text, long count);

    // Where the last read stopped with 562 (line 0 when it did not).
    const ReadingStop& stop() const { return m_stop; }

private:
    void reportProgress(const InputBuffer& text);
    // Applies an action with the line of the record it may save.
    void act(ReadContext& context, const Action* action);
    // A node's units in the order ChooseByStartPos takes them, and whether every one of them
    // is read as a field (nothing inside it to read).
    struct ByStart {
        std::vector<const UnitDefinition*> ordered;
        bool fields = false;
    };
    // The node's ByStart; null when its units are not all placed by StartPos or the node has a
    // sequence.
    const ByStart* orderByStartOf(const LayoutNode& node);
    // True when the unit is read in `parent` as a field: its layout node has nothing inside.
    bool readAsField(const LayoutNode& parent, const UnitDefinition* unit) const;
    const LayoutNode& layoutNodeOf(const LayoutNode& parent, const UnitDefinition* unit) const;
    [[noreturn]] void raiseUnitNotFound(const LayoutNode& node,
                                        const std::vector<const UnitDefinition*>& candidates,
                                        InputBuffer& text);

    RegelBok& m_ruleBook;                 // rule book in use, with the reading state
    const LayoutNode& m_layoutRoot;       // its layout tree
    DestinationHandler& m_destination;    // where the read units go
    std::u16string m_inputName;           // for message 562
    std::u16string m_ruleBookPath;        // for message 562
    std::unordered_map<const UnitDefinition*, const LayoutNode*> m_nodes;  // layout node per unit
    std::unordered_map<const LayoutNode*, ByStart> m_byStart;  // see orderByStartOf
    std::u16string m_fieldText;           // a field's text on its way into the read tree
    ProgressCallback m_progress;          // null: no progress reported
    std::int64_t m_fileSize = 0;          // bytes of the input
    long m_lastPercent = -1;              // last value reported
    std::vector<std::unique_ptr<ChosenUnit>> m_chosen;  // per depth of RecursiveRead, reused
    std::size_t m_depth = 0;                            // RecursiveRead calls under way
    RecordLines m_lines;                  // the line of the record being read
    ReadingStop m_stop;                   // where message 562 was raised
};

}  // namespace kado
