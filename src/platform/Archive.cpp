/*
 * Reads and writes a tagged binary object format. A storing archive collects bytes in m_bytes and
 * flush hands them to the sink; without a sink they wait for takeBuffer. A loading archive reads
 * from an owned buffer, a borrowed view, or a source pulled chunk by chunk into a window
 * [m_windowStart, m_windowEnd) of the input. Each object field is a 16-bit tag: null, a
 * back-reference, a known class index or a new class with schema and name, and classes and objects
 * draw indices from one counter. On loading, m_slots records what each index names, and created
 * objects stay owned by the archive until adopt hands them over.
 */
#include "platform/Archive.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Object field tags: 0 is null, 0xFFFF announces a new class, a set high bit marks a class index,
// and 0x7FFF means a 32-bit value follows, where bit 31 marks a class index; kMaxIndex keeps
// indices clear of bit 31.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000;
constexpr std::uint32_t kMaxIndex = 0x7FFFFFFE;
// A 32-bit old date equal to this marker is followed by the real value as 64 bits.
constexpr std::uint32_t kLongDateMarker = 0x8000000A;

// An empty list allows every class.
bool allowed(std::initializer_list<std::string_view> classes, std::string_view name) {
    return classes.size() == 0 ||
           std::any_of(classes.begin(), classes.end(), [name](std::string_view c) { return c == name; });
}

std::string quoted(std::string_view name) {
    // Class names from a damaged file may hold anything; keep the message printable.
    std::string out = "'";
    for (const char c : name.substr(0, 64))
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    // A 70-byte name prints as its first 64 characters followed by "...".
    if (name.size() > 64)
        out += "...";
    return out + "'";
}

// Counts one level of nesting for the lifetime of a record's Serialize call.
class DepthGuard {
public:
    // Decrementing in the destructor restores the depth even when Serialize throws.
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

// The name is copied into the entry before it is moved into the key; a second add of the same name
// replaces the first.
void ArchiveClassRegistry::add(std::string name, Factory create) {
    Entry entry{name, std::move(create)};
    m_entries.insert_or_assign(std::move(name), std::move(entry));
}

// Null for a name that was never added.
const ArchiveClassRegistry::Entry* ArchiveClassRegistry::find(std::string_view name) const {
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

// No sink and no limit: the bytes accumulate until takeBuffer.
Archive::Archive() : m_storing(true), m_outLimit(std::numeric_limits<std::size_t>::max()) {}

// A chunk size of 0 is raised to 1.
Archive::Archive(Sink sink, std::size_t chunkSize)
    : m_storing(true), m_outLimit(std::max<std::size_t>(chunkSize, 1)), m_sink(std::move(sink)) {}

// The whole input is one window from the start, so reads never call nextChunk.
Archive::Archive(std::vector<std::uint8_t> bytes, const ArchiveClassRegistry& registry)
    : m_storing(false), m_outLimit(0), m_input(std::move(bytes)), m_in(m_input.data()), m_inSize(m_input.size()),
      m_windowEnd(m_inSize), m_registry(&registry) {
    // Index 0 stands for the null object, so real indices start at 1 as on the storing side.
    m_slots.push_back(std::uint32_t{kNoSlot} << kSlotKindShift); // index 0: the null object
}

// The chunk size is clamped to at least 16 and at most the input size: a request of 4 for 100
// bytes gives 16, a request of 4096 gives 100. An empty input allocates nothing and leaves the
// window empty.
Archive::Archive(Source source, std::uint64_t size, const ArchiveClassRegistry& registry, std::size_t chunkSize)
    : m_storing(false), m_outLimit(0), m_source(std::move(source)), m_registry(&registry) {
    // Guards platforms where size_t is narrower than 64 bits.
    if (size > std::numeric_limits<std::size_t>::max())
        throw ArchiveError("the data is too large: " + std::to_string(size) + " bytes");
    m_inSize = static_cast<std::size_t>(size);
    m_chunkSize = std::min<std::size_t>(std::max<std::size_t>(chunkSize, 16), m_inSize);
    if (m_chunkSize > 0)
        m_chunk = std::make_unique_for_overwrite<std::uint8_t[]>(m_chunkSize);
    m_in = m_chunk.get();
    m_slots.push_back(std::uint32_t{kNoSlot} << kSlotKindShift); // index 0: the null object
}

Archive::Archive(std::string_view bytes, const ArchiveClassRegistry& registry)
    : Archive(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), registry) {}

// Borrows the bytes without copying; they must stay alive as long as the archive.
Archive::Archive(InPlace, std::string_view bytes, const ArchiveClassRegistry& registry)
    : m_storing(false), m_outLimit(0), m_in(reinterpret_cast<const std::uint8_t*>(bytes.data())),
      m_inSize(bytes.size()), m_windowEnd(m_inSize), m_registry(&registry) {
    m_slots.push_back(std::uint32_t{kNoSlot} << kSlotKindShift); // index 0: the null object
}

Archive::~Archive() = default;

// Leaves the archive's buffer empty, so the same bytes are never returned twice.
std::vector<std::uint8_t> Archive::takeBuffer() {
    requireStoring();
    return std::exchange(m_bytes, {});
}

// Without a sink nothing is sent and the bytes stay for takeBuffer.
void Archive::flush() {
    requireStoring();
    if (m_sink && !m_bytes.empty()) {
        m_sink(m_bytes.data(), m_bytes.size());
        m_bytes.clear(); // keeps the capacity for the next chunk
    }
}

void Archive::requireStoring() const {
    if (!m_storing)
        throw std::logic_error("archive: write on a loading archive");
}

void Archive::requireLoading() const {
    if (m_storing)
        throw std::logic_error("archive: read on a storing archive");
}

// Throws when fewer than `count` bytes of the whole input remain.
void Archive::need(std::size_t count) const {
    requireLoading();
    if (count > remaining())
        notEnoughData(count);
}

void Archive::notEnoughData(std::size_t count) const {
    requireLoading();
    throw ArchiveError("unexpected end of data at offset " + std::to_string(m_pos) + " (" + std::to_string(count) +
                       " bytes needed, " + std::to_string(remaining()) + " left)");
}

// The total is checked against the whole input first, so a read that is too long fails before any
// chunk is consumed. Example: window [16,32), position 28, 10 bytes wanted: 4 are copied, the
// chunk [32,48) is loaded and 6 more are copied.
void Archive::takeAcrossChunks(std::uint8_t* out, std::size_t size) {
    if (size > m_inSize - m_pos || !m_source)
        notEnoughData(size);
    while (size > 0) {
        if (m_pos == m_windowEnd)
            nextChunk();
        const std::size_t part = std::min(size, m_windowEnd - m_pos);
        std::memcpy(out, m_in + (m_pos - m_windowStart), part);
        m_pos += part;
        out += part;
        size -= part;
    }
}

// Asks for at most the bytes still ahead of the window. The source may return short counts, so it
// is called until the chunk is full or it returns 0; counts above the request are clipped. A short
// chunk only makes a shorter window, and the next read past it calls here again.
void Archive::nextChunk() {
    const std::size_t want = std::min(m_chunkSize, m_inSize - m_windowEnd);
    std::uint8_t* buffer = m_chunk.get();
    std::size_t got = 0;
    while (got < want) {
        const std::size_t n = m_source(buffer + got, want - got);
        if (n == 0)
            break;
        got += std::min(n, want - got);
    }
    if (got == 0)
        throw ArchiveError("unexpected end of data at offset " + std::to_string(m_pos) + ": the input ended " +
                           std::to_string(m_inSize - m_windowEnd) + " bytes early");
    m_in = buffer;
    m_windowStart = m_windowEnd;
    m_windowEnd += got;
}

// A write that reaches the limit flushes what is buffered first.
void Archive::beforeLimit() {
    requireStoring();
    // A single write longer than a chunk makes one longer chunk.
    flush();
}

// --- numbers ---

void Archive::writeBytes(std::string_view bytes) {
    requireStoring();
    if (!bytes.empty())
        put(bytes.data(), bytes.size());
}

std::string Archive::readBytes(std::size_t count) {
    need(count);
    if (count == 0)
        return {};
    // Fast path: the whole read lies inside the current window.
    if (count <= m_windowEnd - m_pos) {
        std::string out(reinterpret_cast<const char*>(m_in + (m_pos - m_windowStart)), count);
        m_pos += count;
        return out;
    }
    std::string out(count, '\0');
    takeAcrossChunks(reinterpret_cast<std::uint8_t*>(out.data()), count);
    return out;
}

// --- counts ---

void Archive::writeCount(std::size_t count) {
    // Below 0xFFFF a count is one 16-bit word; otherwise the word 0xFFFF is followed by 32 bits,
    // so 70000 takes six bytes.
    if (count > 0xFFFFFFFFu)
        throw ArchiveError("too many elements to store: " + std::to_string(count));
    if (count < 0xFFFF) {
        writeUInt16(static_cast<std::uint16_t>(count));
    } else {
        writeUInt16(0xFFFF);
        writeUInt32(static_cast<std::uint32_t>(count));
    }
}

// Each element needs at least minBytesEach bytes: a count of 1000 with minBytesEach 4 and 100
// bytes left is refused, since 1000 exceeds 25. A minBytesEach of 0 skips the check.
std::uint32_t Archive::readCount(std::size_t minBytesEach) {
    std::uint32_t count = readUInt16();
    if (count == 0xFFFF)
        count = readUInt32();
    if (minBytesEach > 0 && count > remaining() / minBytesEach)
        throw ArchiveError("element count " + std::to_string(count) + " at offset " + std::to_string(m_pos) +
                           " exceeds the data left");
    return count;
}

// --- strings ---

void Archive::writeLength(std::size_t length) {
    // Three forms: one byte below 0xFF; 0xFF and a 16-bit word below 0xFFFE; 0xFF, 0xFFFF and 32
    // bits. The word 0xFFFE is never written as a length because readLength takes it as the mark
    // of 16-bit text. A length of 300 becomes 0xFF then 300.
    if (length < 0xFF) {
        writeUInt8(static_cast<std::uint8_t>(length));
    } else if (length < 0xFFFE) {
        writeUInt8(0xFF);
        writeUInt16(static_cast<std::uint16_t>(length));
    } else if (length < 0xFFFFFFFFu) {
        writeUInt8(0xFF);
        writeUInt16(0xFFFF);
        writeUInt32(static_cast<std::uint32_t>(length));
    } else {
        throw ArchiveError("string too long to store: " + std::to_string(length) + " bytes");
    }
}

void Archive::writeByteString(std::string_view bytes) {
    writeLength(bytes.size());
    writeBytes(bytes);
}

void Archive::writeString(std::string_view text) {
    // Non-ASCII text is written as UTF-16LE behind 0xFF 0xFFFE, with its length counted in 16-bit
    // units, not bytes.
    if (textcodec::isAscii(text)) {
        writeByteString(text);
        return;
    }
    const std::string wide = textcodec::utf8ToUtf16leBytes(text);
    writeUInt8(0xFF);
    writeUInt16(0xFFFE);
    writeLength(wide.size() / 2);
    writeBytes(wide);
}

// The wide mark is honoured only in the outer prefix; inside, 0xFFFE is read as a plain 16-bit
// length.
std::size_t Archive::readLength(bool wideMarkerAllowed, bool& wide) {
    const std::uint8_t byte = readUInt8();
    if (byte < 0xFF)
        return byte;
    const std::uint16_t word = readUInt16();
    if (wideMarkerAllowed && word == 0xFFFE) {
        // 16-bit text; its length in units follows with the same prefix scheme.
        wide = true;
        return readLength(false, wide);
    }
    if (word < 0xFFFF)
        return word;
    return readUInt32();
}

std::string Archive::readString() {
    bool wide = false;
    const std::size_t length = readLength(true, wide);
    if (!wide)
        return textcodec::decodeFileText(readBytes(length));
    // A wide length counts 16-bit units, so twice as many bytes are read.
    return textcodec::utf16leBytesToUtf8(readBytes(length * 2));
}

// --- old-style date ---

void Archive::writeOldDate(std::int64_t seconds) {
    // A value whose 32-bit pattern equals the marker takes the long form too, or the reader would
    // take it for the marker.
    if (seconds >= INT32_MIN && seconds <= INT32_MAX && static_cast<std::uint32_t>(seconds) != kLongDateMarker) {
        writeInt32(static_cast<std::int32_t>(seconds));
    } else {
        writeUInt32(kLongDateMarker);
        writeInt64(seconds);
    }
}

std::int64_t Archive::readOldDate() {
    const std::uint32_t v = readUInt32();
    if (v == kLongDateMarker)
        return readInt64();
    return static_cast<std::int32_t>(v);
}

// --- objects ---

void Archive::enterNested() {
    // Only checks the limit; DepthGuard or beginValueObject does the counting.
    if (m_depth >= m_maxDepth)
        throw ArchiveError("objects nested deeper than " + std::to_string(m_maxDepth) + " levels");
}

// Class and object indices share this counter, in the order the reader assigns slots.
std::uint32_t Archive::nextIndex() {
    if (m_nextIndex > kMaxIndex)
        throw ArchiveError("too many objects to store");
    return m_nextIndex++;
}

void Archive::writeObject(ArchiveObject* object) {
    writeObject(object, true);
}

void Archive::writeUnsharedObject(ArchiveObject* object) {
    writeObject(object, false);
}

// A shared object stored before is written as a back-reference: its index in 16 bits below 0x7FFF,
// otherwise 0x7FFF followed by 32 bits. An unshared object is never looked up or recorded, so each
// write stores a full copy.
void Archive::writeObject(ArchiveObject* object, bool shared) {
    requireStoring();
    if (!object) {
        writeUInt16(kNullTag);
        return;
    }
    if (shared) {
        if (const auto it = m_storedObjects.find(object); it != m_storedObjects.end()) {
            if (it->second < kBigObjectTag) {
                writeUInt16(static_cast<std::uint16_t>(it->second));
            } else {
                writeUInt16(kBigObjectTag);
                writeUInt32(it->second);
            }
            return;
        }
    }
    enterNested();
    const std::string_view name = object->archiveClassName();
    std::uint32_t classIndex = 0;
    // A run of objects of one class skips the map lookup; m_lastClassIndex 0 means the cache is
    // empty.
    if (m_lastClassIndex != 0 && name == m_lastClassName) {
        classIndex = m_lastClassIndex;
    } else if (const auto it = m_storedClasses.find(name); it != m_storedClasses.end()) {
        classIndex = it->second;
        m_lastClassName.assign(name);
        m_lastClassIndex = classIndex;
    }
    // A known class below 0x7FFF is written as 0x8000 | index, for example 0x8003 for index 3.
    if (classIndex != 0) {
        if (classIndex < kBigObjectTag) {
            writeUInt16(static_cast<std::uint16_t>(kClassTag | classIndex));
        } else {
            writeUInt16(kBigObjectTag);
            writeUInt32(kBigClassTag | classIndex);
        }
    } else {
        if (name.size() > 0xFFFF)
            throw ArchiveError("class name too long");
        // A new class is written as the tag, the schema, a 16-bit name length and the name, and
        // then takes the next index.
        writeUInt16(kNewClassTag);
        writeUInt16(object->archiveSchema());
        writeUInt16(static_cast<std::uint16_t>(name.size()));
        writeBytes(name);
        classIndex = nextIndex();
        m_storedClasses.emplace(std::string(name), classIndex);
        m_lastClassName.assign(name);
        m_lastClassIndex = classIndex;
    }
    // The object's index follows its class's index, the same order in which readFieldTag and
    // readObject add their slots. An unshared object still uses one.
    const std::uint32_t index = nextIndex();
    if (shared)
        m_storedObjects.emplace(object, index);
    DepthGuard depth(m_depth);
    object->Serialize(*this);
}

// The slot kind sits in the high bits and the number in the low bits; both the number and the
// table size are bounded so every index stays representable.
void Archive::addSlot(SlotKind kind, std::size_t number, std::size_t fieldOffset) {
    if (m_slots.size() > kMaxIndex || number > kSlotNumberMask)
        throw ArchiveError("too many objects (object field at offset " + std::to_string(fieldOffset) + ")");
    m_slots.push_back((std::uint32_t{kind} << kSlotKindShift) | static_cast<std::uint32_t>(number));
}

Archive::FieldTag Archive::readFieldTag(std::initializer_list<std::string_view> allowedClasses,
                                        std::size_t fieldOffset) {
    const auto fail = [&](const std::string& what) -> ArchiveError {
        return ArchiveError(what + " (object field at offset " + std::to_string(fieldOffset) + ")");
    };

    // Resolves one object field tag into null, a back-reference or a class to create, and checks
    // the class against `allowedClasses`.
    const std::uint16_t tag = readUInt16();
    if (tag == kNewClassTag) {
        enterNested();
        const std::uint16_t schema = readUInt16();
        const std::uint16_t nameLength = readUInt16();
        const std::string name = readBytes(nameLength);
        const ArchiveClassRegistry::Entry* cls = m_registry->find(name);
        if (!cls)
            throw fail("unknown class " + quoted(name));
        if (!allowed(allowedClasses, cls->name))
            throw fail("class " + quoted(name) + " not expected here");
        const std::size_t classNumber = m_classes.size();
        addSlot(kClassSlot, classNumber, fieldOffset);
        m_classes.push_back(ClassRecord{cls, schema});
        return {FieldTag::NewObject, static_cast<std::uint32_t>(classNumber)};
    }

    // Normalized to the 32-bit form: 0x8003 becomes 0x80000003 (class index 3), while 0x0005 stays
    // a reference to index 5.
    std::uint32_t value;
    if (tag == kBigObjectTag)
        value = readUInt32();
    else
        value = (tag & kClassTag) ? (kBigClassTag | (tag & ~kClassTag)) : tag;
    const std::uint32_t index = value & ~kBigClassTag;
    const std::uint32_t slot = index < m_slots.size() ? m_slots[index] : 0;
    const std::uint32_t kind = slot >> kSlotKindShift;
    const std::uint32_t number = slot & kSlotNumberMask;
    if (!(value & kBigClassTag)) {
        // A null object or a back-reference.
        if (index == 0)
            return {FieldTag::Null, 0};
        // A reference to a value object passes here; readObject and beginValueObject refuse it
        // with their own message.
        if (kind != kObjectSlot && kind != kValueSlot)
            throw fail("reference to object index " + std::to_string(index) + " that names no object");
        const ClassRecord& cls = m_classes[kind == kObjectSlot ? m_objects[number].classNumber : number];
        if (!allowed(allowedClasses, cls.cls->name))
            throw fail("reference to an object of class " + quoted(cls.cls->name) + " not expected here");
        return {FieldTag::Reference, index};
    }
    if (kind != kClassSlot)
        throw fail("class index " + std::to_string(index) + " that names no class");
    enterNested();
    // Asked for every object of a list: the text that allowed the class last time (a record's own
    // class name) allows it again without the characters compared.
    ClassRecord& record = m_classes[number];
    const bool sameText = std::any_of(allowedClasses.begin(), allowedClasses.end(), [&record](std::string_view c) {
        return c.data() == record.allowedBy && c.size() == record.cls->name.size();
    });
    // On the first match the matching text pointer is remembered in allowedBy.
    if (!sameText) {
        if (!allowed(allowedClasses, record.cls->name))
            throw fail("class " + quoted(record.cls->name) + " not expected here");
        for (const std::string_view c : allowedClasses)
            if (c == record.cls->name)
                record.allowedBy = c.data();
    }
    return {FieldTag::NewObject, number};
}

// Reads one object field. It returns null, an object created earlier, or a new object that the
// archive creates and fills through its Serialize.
ArchiveObject* Archive::readObject(std::initializer_list<std::string_view> allowedClasses) {
    requireLoading();
    const std::size_t fieldOffset = m_pos;
    const auto fail = [&](const std::string& what) -> ArchiveError {
        return ArchiveError(what + " (object field at offset " + std::to_string(fieldOffset) + ")");
    };

    const FieldTag tag = readFieldTag(allowedClasses, fieldOffset);
    if (tag.kind == FieldTag::Null)
        return nullptr;
    if (tag.kind == FieldTag::Reference) {
        const std::uint32_t slot = m_slots[tag.value];
        const std::uint32_t number = slot & kSlotNumberMask;
        if ((slot >> kSlotKindShift) == kValueSlot)
            throw fail("object of class " + quoted(m_classes[number].cls->name) +
                       " stands at more than one owning place");
        return m_objects[number].object;
    }

    // Copied rather than referenced: m_classes can grow while Serialize reads nested objects.
    const ClassRecord cls = m_classes[tag.value];
    std::unique_ptr<ArchiveObject> created = cls.cls->create();
    if (!created)
        throw fail("class " + quoted(cls.cls->name) + " could not be created");
    ArchiveObject* object = created.get();
    // The archive owns the object from here on, whatever fails later.
    m_owned.emplace(object, std::move(created));
    // The slot is added before Serialize, so nested fields can refer back to this object.
    addSlot(kObjectSlot, m_objects.size(), fieldOffset);
    m_objects.push_back(CreatedObject{object, tag.value});

    DepthGuard depth(m_depth);
    // The innermost schema is that of the object being read; it is popped on every exit so the
    // stack stays matched.
    m_schemaStack.push_back(cls.schema);
    try {
        object->Serialize(*this);
    } catch (...) {
        m_schemaStack.pop_back();
        throw;
    }
    m_schemaStack.pop_back();
    return object;
}

// Reads an object's tag for fields the caller reads into its own storage; the archive creates
// nothing. True means the caller reads the fields and then calls endValueObject. Null gives false,
// and a back-reference is refused.
bool Archive::beginValueObject(std::string_view className) {
    requireLoading();
    const std::size_t fieldOffset = m_pos;
    const FieldTag tag = readFieldTag({className}, fieldOffset);
    if (tag.kind == FieldTag::Null)
        return false;
    if (tag.kind == FieldTag::Reference)
        throw ArchiveError("object of class " + quoted(className) +
                           " stands at more than one owning place (object field at offset " +
                           std::to_string(fieldOffset) + ")");
    // The value object takes an index like any object, so a later reference to it is recognized
    // and refused.
    addSlot(kValueSlot, tag.value, fieldOffset);
    m_schemaStack.push_back(m_classes[tag.value].schema);
    ++m_depth;
    return true;
}

// Undoes the depth and schema that a true beginValueObject pushed.
void Archive::endValueObject() {
    --m_depth;
    m_schemaStack.pop_back();
}

// Transfers one created object to the caller. An object adopted a second time, or not created by
// this archive, throws. An object never adopted stays in m_owned and is destroyed with the
// archive.
std::unique_ptr<ArchiveObject> Archive::adopt(ArchiveObject* object) {
    if (!object)
        return nullptr;
    const auto it = m_owned.find(object);
    if (it == m_owned.end())
        throw ArchiveError("object of class " + quoted(object->archiveClassName()) +
                           " stands at more than one owning place");
    std::unique_ptr<ArchiveObject> owned = std::move(it->second);
    m_owned.erase(it);
    return owned;
}
