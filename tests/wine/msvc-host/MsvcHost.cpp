// zemvi-msvc-host: a rendering host built the way a Windows host is, by a
// compiler of the system's own model (clang in Microsoft mode, no C++
// library, the system's msvcrt.dll for exception support), from the render
// modules' contract alone: it shares no header with them.  It loads each
// module by its full path from another folder, lays out the objects it hands
// over at the contract's slots (every other slot a trap that names itself),
// drives each module through an empty page, a page of bands and whole jobs,
// and checks exceptions both ways: the module's reaching this host's catch
// and structured handlers, and this host's thrown into the module.
//
// Usage: zemvi-msvc-host MODULE_FOLDER MODULE (orvel, kestrin or dalmor).
// Prints one line per failed check and "MODULEmod: passed" or "failed".
//
// 32-bit programs may run here under an emulator whose threads share one
// thread-area table: once a second thread has started, a structured exception
// unwound on the first thread reloads another thread's block.  So each module
// runs in a process of its own, and every check that throws on this thread
// comes before the module's first job starts its writer thread; the stream
// that throws does so on that writer thread.

extern "C" {
int __cdecl printf(const char* format, ...);
int __cdecl fflush(void* stream);
void* __cdecl malloc(unsigned size);
void __cdecl free(void* block);
void* __cdecl memset(void* to, int value, unsigned size);
void* __cdecl memcpy(void* to, const void* from, unsigned size);
int __cdecl strcmp(const char* a, const char* b);
unsigned __cdecl strlen(const char* text);
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* path);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) unsigned long __stdcall GetLastError();
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) char* __stdcall GetCommandLineA();
// Floating-point code is present (the property bag's floats).
int _fltused = 0;
// The table a type descriptor names; catching compares the names only.
const void* zemvi_type_info_table[2] = {nullptr, nullptr};
}

void* operator new(unsigned size) { return malloc(size != 0 ? size : 1); }
void* operator new[](unsigned size) { return malloc(size != 0 ? size : 1); }
void operator delete(void* block) noexcept { free(block); }
void operator delete(void* block, unsigned) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void* operator new(unsigned, void* at) noexcept { return at; }

namespace {

constexpr unsigned kCxxExceptionCode = 0xE06D7363;
constexpr long kEFail = static_cast<long>(0x80004005);
constexpr unsigned kDiskFull = 0x80070070;   // an HRESULT the stream throws
constexpr unsigned kOutOfMemory = 0x8007000E;  // one the raster source throws

[[noreturn]] void Trap(const char* object, int slot) {
    printf("TRAP: the module called slot %d of the %s, which the contract does not give it\n", slot, object);
    fflush(nullptr);
    ExitProcess(2);
}

int failures = 0;
void Expect(bool holds, const char* module, const char* what) {
    if (holds) return;
    printf("%s: %s\n", module, what);
    ++failures;
}

}  // namespace

// The render modules' exception, laid out as its contract gives it.
class CZeltException {
public:
    explicit CZeltException(unsigned code) : errorCode_(code) {
        firstText_ = Text(nullptr);
        secondText_ = Text(nullptr);
        thirdText_ = Text(nullptr);
    }
    CZeltException(const CZeltException& other)
        : errorCode_(other.errorCode_),
          firstText_(Text(other.firstText_)),
          secondText_(Text(other.secondText_)),
          detailValue_(other.detailValue_),
          thirdText_(Text(other.thirdText_)) {}
    CZeltException& operator=(const CZeltException&) = delete;
    ~CZeltException() {
        errorCode_ = 0;
        detailValue_ = 0;
        delete[] firstText_;
        delete[] secondText_;
        delete[] thirdText_;
    }
    unsigned GetErrorCode() const { return errorCode_; }
    const char* GetFirstText() const { return firstText_; }
    const char* GetSecondText() const { return secondText_; }
    unsigned GetDetailValue() const { return detailValue_; }
    const char* GetThirdText() const { return thirdText_; }

private:
    static char* Text(const char* from) {
        char* text = new char[260];
        const char* source = from != nullptr ? from : "NULL";
        unsigned length = strlen(source);
        if (length > 259) length = 259;
        memcpy(text, source, length);
        text[length] = 0;
        return text;
    }
    unsigned errorCode_ = 0;
    char* firstText_ = nullptr;
    char* secondText_ = nullptr;
    unsigned detailValue_ = 0;
    char* thirdText_ = nullptr;
};
static_assert(sizeof(CZeltException) == 20, "code, three texts and the detail value, as the contract lays them out");

// The standard exceptions as the system compiler's library declares them.
namespace std {
class exception {
public:
    exception() = default;
    virtual ~exception() {}
    virtual const char* what() const { return what_ != nullptr ? what_ : "Unknown exception"; }

private:
    const char* what_ = nullptr;
    bool free_ = false;  // the library frees what_ when set; never here

protected:
    bool Frees() const { return free_; }
};
class bad_alloc : public exception {
public:
    bad_alloc() = default;
};
}  // namespace std
static_assert(sizeof(std::bad_alloc) == 12, "table, text, whether to free it");

// An exception of this host's own, which the module knows nothing of.
class HostFault {
public:
    explicit HostFault(int v) : value(v) {}
    int value;
};

#define TRAP(object, n) \
    virtual void Slot##n() { Trap(object, n); }

// The property bag: typed getters at slots 7, 10, 11 and 13.
class PropertyBag {
public:
    TRAP("property bag", 0)
    TRAP("property bag", 1)
    TRAP("property bag", 2)
    TRAP("property bag", 3)
    TRAP("property bag", 4)
    TRAP("property bag", 5)
    TRAP("property bag", 6)
    virtual unsigned char GetBoolProperty(unsigned id, unsigned char* value, unsigned, unsigned) {
        const Entry* entry = Find(id, 'b');
        if (entry == nullptr) return 0;
        *value = static_cast<unsigned char>(entry->integer);
        return 1;
    }
    TRAP("property bag", 8)
    TRAP("property bag", 9)
    virtual unsigned char GetIntProperty(unsigned id, int* value, unsigned, unsigned) {
        const Entry* entry = Find(id, 'i');
        if (entry == nullptr) return 0;
        *value = entry->integer;
        return 1;
    }
    virtual unsigned char GetFloatProperty(unsigned id, float* value, unsigned, unsigned) {
        const Entry* entry = Find(id, 'f');
        if (entry == nullptr) return 0;
        *value = entry->real;
        return 1;
    }
    TRAP("property bag", 12)
    virtual unsigned char GetEnumProperty(unsigned id, int* value, unsigned, unsigned) {
        const Entry* entry = Find(id, 'e');
        if (entry == nullptr) return 0;
        *value = entry->integer;
        return 1;
    }
    TRAP("property bag", 14)
    TRAP("property bag", 15)
    TRAP("property bag", 16)

    struct Entry {
        unsigned id;
        char type;
        int integer;
        float real;
    };
    explicit PropertyBag(int dpi) {
        const Entry entries[] = {
            {2003, 'i', 0, 0},    {103, 'e', 1, 0},     {121, 'e', 2, 0},     {10, 'f', 0, 8.5f},
            {11, 'f', 0, 11.0f},  {100, 'b', 0, 0},     {1920, 'i', 300, 0},  {1921, 'i', 300, 0},
            {1963, 'i', 2550, 0}, {1964, 'i', 3300, 0}, {1965, 'i', 75, 0},   {1966, 'i', 30, 0},
            {1967, 'i', 60, 0},   {1968, 'i', 90, 0},   {1985, 'i', dpi, 0},  {1986, 'i', dpi, 0},
            {1989, 'i', 2, 0}};
        count_ = sizeof entries / sizeof entries[0];
        memcpy(entries_, entries, sizeof entries);
    }
    // The next read of this id throws a HostFault (0: none).
    unsigned throwOn = 0;
    // A property asked for by a getter of another type: the getter's slot
    // is not where the module looked for it.
    int wrongType = 0;

private:
    const Entry* Find(unsigned id, char type) {
        if (id == throwOn) {
            throwOn = 0;
            throw HostFault(static_cast<int>(id));
        }
        for (int i = 0; i < count_; ++i) {
            if (entries_[i].id != id) continue;
            if (entries_[i].type != type) {
                ++wrongType;
                return nullptr;
            }
            return &entries_[i];
        }
        return nullptr;
    }
    Entry entries_[20];
    int count_ = 0;
};

// The output stream: Write at slot 1.
class OutputStream {
public:
    TRAP("output stream", 0)
    virtual unsigned Write(unsigned length, const unsigned char* bytes) {
        if (throwing) throw kDiskFull;
        if (length != 0 && bytes == nullptr) ++badWrites;
        total += length;
        return length;
    }
    TRAP("output stream", 2)
    TRAP("output stream", 3)
    unsigned total = 0;
    int badWrites = 0;
    bool throwing = false;
};

// One plane group's band object: slots 4, 8, 9, 15, 18, 21, 22 and 27.
class GroupBand {
public:
    TRAP("band object", 0)
    TRAP("band object", 1)
    TRAP("band object", 2)
    TRAP("band object", 3)
    virtual int RowCount() { return rows; }
    TRAP("band object", 5)
    TRAP("band object", 6)
    TRAP("band object", 7)
    virtual int HorizontalResolution() { return dpi; }
    virtual int VerticalResolution() { return dpi; }
    TRAP("band object", 10)
    TRAP("band object", 11)
    TRAP("band object", 12)
    TRAP("band object", 13)
    TRAP("band object", 14)
    virtual int PlaneCount() { return 1; }
    TRAP("band object", 16)
    TRAP("band object", 17)
    virtual int Levels(int) { return 2; }
    TRAP("band object", 19)
    TRAP("band object", 20)
    virtual int LinesPerRow(int) { return 1; }
    virtual int BytesPerRow(int) { return rowBytes; }
    TRAP("band object", 23)
    TRAP("band object", 24)
    TRAP("band object", 25)
    TRAP("band object", 26)
    virtual const unsigned char* LineAddress(int row, int plane, int line) {
        if (row < 0 || row >= rows || plane != 0 || line != 0) {
            ++badLines;
            return nullptr;
        }
        return bytes;
    }
    TRAP("band object", 28)
    TRAP("band object", 29)

    int dpi = 600;
    int rows = 16;
    int rowBytes = 75;
    int badLines = 0;
    const unsigned char* bytes = nullptr;
};

// The raster source: slots 9, 10 and 11.  Group 1 (black) only, or none.
class RasterSource {
public:
    TRAP("raster source", 0)
    TRAP("raster source", 1)
    TRAP("raster source", 2)
    TRAP("raster source", 3)
    TRAP("raster source", 4)
    TRAP("raster source", 5)
    TRAP("raster source", 6)
    TRAP("raster source", 7)
    TRAP("raster source", 8)
    virtual int IsGroupPresent(int group) { return group == 1 && black ? 1 : 0; }
    virtual int GroupHasData(int group) {
        if (throwUnsigned) throw kOutOfMemory;
        if (throwFault) throw HostFault(group);
        return group == 1 && black ? 1 : 0;
    }
    virtual GroupBand* GetGroupBand(int group) {
        if (throwBadAlloc) {
            throwBadAlloc = false;
            throw std::bad_alloc();
        }
        return group == 1 && black ? &band : nullptr;
    }
    TRAP("raster source", 12)
    TRAP("raster source", 13)

    bool black = true;
    bool throwUnsigned = false;
    bool throwFault = false;
    bool throwBadAlloc = false;
    GroupBand band;
};

// The render module as its contract lays it out: the object returned by the
// factory, and its render interface as the second base, one pointer on.
class ModuleBase {
public:
    virtual void* DeletingDestructor(unsigned flags) = 0;
    virtual long ForwardToPeer(unsigned a, unsigned b) = 0;
};

class RenderApi {
public:
    virtual void* DeletingDestructor(unsigned flags) = 0;               // 0
    virtual long Attach(void* settings, RasterSource* source) = 0;      // 1
    virtual void Detach() = 0;                                          // 2
    virtual long Release() = 0;                                         // 3
    virtual long RenderBand(bool last) = 0;                             // 4
    virtual long ProcessBand() = 0;                                     // 5
    virtual long FlushBand() = 0;                                       // 6
    virtual long ReservedSlot7(unsigned) = 0;                           // 7
    virtual void ReservedSlot8(unsigned) = 0;                           // 8
    virtual long ReservedSlot9(unsigned) = 0;                           // 9
    virtual long ReservedSlot10(unsigned) = 0;                          // 10
    virtual long ReservedSlot11(unsigned) = 0;                          // 11
    virtual long StartJob() = 0;                                        // 12
    virtual long StartPage() = 0;                                       // 13
    virtual long EndPage() = 0;                                         // 14
    virtual long EndJob() = 0;                                          // 15
    virtual long SetHost(PropertyBag* properties, OutputStream* stream) = 0;  // 16
    virtual void SetEngineOption(unsigned value) = 0;                   // 17
};

using Factory = ModuleBase*(__cdecl*)();

namespace {

RenderApi* ApiOf(ModuleBase* module) {
    return reinterpret_cast<RenderApi*>(reinterpret_cast<char*>(module) + sizeof(void*));
}

// The module's exceptions as this compiler catches them.
long CaughtByReference(RenderApi* api, PropertyBag* bag) {
    try {
        api->SetHost(bag, nullptr);
    } catch (CZeltException& e) {
        return static_cast<long>(e.GetErrorCode());
    } catch (...) {
        return -2;
    }
    return -1;
}

long CaughtByValue(RenderApi* api, PropertyBag* bag, bool* textsHeld) {
    try {
        api->Attach(nullptr, nullptr);
    } catch (CZeltException e) {
        *textsHeld = e.GetFirstText() != nullptr && strcmp(e.GetFirstText(), "NULL") == 0 &&
                     e.GetSecondText() != nullptr && strcmp(e.GetSecondText(), "NULL") == 0 &&
                     e.GetThirdText() != nullptr && strcmp(e.GetThirdText(), "NULL") == 0 &&
                     e.GetDetailValue() == 0;
        return static_cast<long>(e.GetErrorCode());
    } catch (...) {
        return -2;
    }
    (void)bag;
    return -1;
}

unsigned StructuredCode(RenderApi* api, PropertyBag* bag) {
    __try {
        api->SetHost(bag, nullptr);
    } __except (1) {
        return _exception_code();
    }
    return 0;
}

// A band of 16 black rows.
unsigned char blackRow[256];

struct Host {
    explicit Host(int dpi) : properties(dpi) {
        memset(settings, 0, sizeof settings);
        source.band.dpi = dpi;
        source.band.rowBytes = (dpi + 7) / 8;
        source.band.bytes = blackRow;
    }
    PropertyBag properties;
    OutputStream stream;
    RasterSource source;
    unsigned char settings[1024];
};

// One page of three bands through RenderBand; 0 when every call gave 0.
long PageOfBands(RenderApi* api) {
    long result = api->StartPage();
    for (int band = 0; band < 3 && result == 0; ++band) result = api->RenderBand(band == 2);
    return result != 0 ? result : api->EndPage();
}

void CheckModule(const char* name, Factory factory, int dpi) {
    const int before = failures;
    Host host(dpi);

    // Exceptions out: by reference, by value, and as a structured exception.
    ModuleBase* module = factory();
    Expect(module != nullptr, name, "the factory made no module");
    if (module == nullptr) return;
    RenderApi* api = ApiOf(module);
    Expect(CaughtByReference(api, &host.properties) == 87, name,
           "SetHost(bag, null) did not reach catch (CZeltException&) with code 87");
    bool textsHeld = false;
    Expect(CaughtByValue(api, &host.properties, &textsHeld) == 87, name,
           "Attach(null, null) did not reach catch (CZeltException) with code 87");
    Expect(textsHeld, name, "the copy caught by value has not the texts \"NULL\" and detail value 0");
    Expect(StructuredCode(api, &host.properties) == kCxxExceptionCode, name,
           "SetHost(bag, null) was not seen by __except as exception 0xE06D7363");
    Expect(api->ReservedSlot7(0) == kEFail && api->ReservedSlot9(0) == 0, name, "slots 7 and 9 of the render interface");

    Expect(api->SetHost(&host.properties, &host.stream) == 0, name, "SetHost");
    Expect(api->Attach(host.settings, &host.source) == 0, name, "Attach");

    // Exceptions in, before the first job.  A property bag that throws
    // during RenderBand: the host's own exception reaches the host.
    host.properties.throwOn = 2003;
    int faultValue = 0;
    Expect(api->StartPage() == 0, name, "StartPage before the throwing property bag");
    try {
        api->RenderBand(false);
    } catch (HostFault& fault) {
        faultValue = fault.value;
    } catch (...) {
        faultValue = -1;
    }
    Expect(faultValue == 2003, name, "the property bag's exception did not come back from RenderBand");

    // A raster source that throws while FlushBand reads it: the HRESULT it
    // threw, or E_FAIL for anything else, as FlushBand's result.
    Expect(api->RenderBand(false) == 0, name, "RenderBand after the property bag's exception");
    host.source.throwUnsigned = true;
    Expect(api->FlushBand() == static_cast<long>(kOutOfMemory), name,
           "FlushBand did not give the HRESULT the raster source threw");
    host.source.throwUnsigned = false;
    host.source.throwFault = true;
    Expect(api->FlushBand() == kEFail, name, "FlushBand did not give E_FAIL for the raster source's own exception");
    host.source.throwFault = false;
    Expect(api->EndPage() == 0, name, "EndPage after FlushBand's failures");

    // std::bad_alloc thrown by the host comes back as std::bad_alloc and
    // std::exception, from the module's own records.
    const char* what = nullptr;
    Expect(api->StartPage() == 0, name, "StartPage before the raster source's bad_alloc");
    host.source.throwBadAlloc = true;
    try {
        api->RenderBand(false);
    } catch (std::bad_alloc& e) {
        what = e.what();
    } catch (...) {
    }
    Expect(what != nullptr && what[0] != 0, name, "std::bad_alloc did not reach catch (std::bad_alloc&)");
    host.source.throwBadAlloc = true;
    what = nullptr;
    try {
        api->RenderBand(false);
    } catch (std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Expect(what != nullptr && what[0] != 0, name, "std::bad_alloc did not reach catch (std::exception&)");
    Expect(api->EndPage() == 0, name, "EndPage after the bad_alloc");

    // The object prints after all that: a job of an empty page and a page
    // of bands.  From here on the module has a thread of its own, and no
    // check throws on this one (see the note at the top).
    Expect(api->StartJob() == 0, name, "StartJob");
    host.source.black = false;
    Expect(api->StartPage() == 0 && api->EndPage() == 0, name, "an empty page");
    host.source.black = true;
    const unsigned afterEmpty = host.stream.total;
    Expect(PageOfBands(api) == 0, name, "a page of bands");
    Expect(host.stream.total > afterEmpty, name, "the page of bands wrote nothing");
    Expect(api->EndJob() == 0, name, "EndJob");

    // A stream whose Write throws, on the module's writer thread: the
    // process goes on, and the module reports the job's output as lost.
    host.stream.throwing = true;
    const long started = api->StartJob();
    Expect(started != 0 || api->EndJob() != 0, name, "the job whose stream threw was not reported as failed");
    host.stream.throwing = false;

    api->Detach();
    Expect(api->Release() == 0, name, "Release");
    Expect(host.properties.wrongType == 0, name, "a property was read through the getter of another type");
    Expect(host.stream.badWrites == 0, name, "a write without bytes");
    Expect(host.source.band.badLines == 0, name, "a line asked for outside the band");

    // Slot 0 of the render interface deletes the whole object.
    ModuleBase* other = factory();
    Expect(other != nullptr && ApiOf(other)->DeletingDestructor(1) == other, name,
           "slot 0 of the render interface did not delete the whole object");

    if (failures == before) printf("%smod: every host call at its slot; exceptions caught both ways\n", name);
}

// The program's arguments: MODULE_FOLDER MODULE, neither with spaces.
char arguments[2][520];

void ReadArguments() {
    const char* at = GetCommandLineA();
    // The program's own name, perhaps quoted.
    if (*at == '"') {
        do ++at;
        while (*at != 0 && *at != '"');
        if (*at == '"') ++at;
    } else {
        while (*at != 0 && *at != ' ') ++at;
    }
    for (auto& argument : arguments) {
        while (*at == ' ') ++at;
        unsigned length = 0;
        while (at[length] != 0 && at[length] != ' ' && length + 1 < sizeof argument) ++length;
        memcpy(argument, at, length);
        argument[length] = 0;
        at += length;
    }
}

}  // namespace

extern "C" void __cdecl HostMain() {
    for (unsigned i = 0; i < sizeof blackRow; ++i) blackRow[i] = 0xFF;
    ReadArguments();
    const char* folder = arguments[0];
    const char* name = arguments[1];
    char path[600];
    const unsigned length = strlen(folder);
    if (length + strlen(name) + 10 > sizeof path) ExitProcess(2);
    memcpy(path, folder, length);
    path[length] = '/';
    memcpy(path + length + 1, name, strlen(name));
    memcpy(path + length + 1 + strlen(name), "mod.dll", 8);
    void* library = LoadLibraryA(path);
    if (library == nullptr) {
        printf("%smod: cannot load %s (error %lu)\n", name, path, GetLastError());
        ++failures;
    } else {
        const auto factory = reinterpret_cast<Factory>(GetProcAddress(library, "LMTRVModule_Create"));
        if (factory == nullptr) {
            printf("%smod: no LMTRVModule_Create\n", name);
            ++failures;
        } else {
            CheckModule(name, factory, strcmp(name, "orvel") == 0 ? 1200 : 600);
        }
    }
    printf("%smod: %s\n", name, failures == 0 ? "passed" : "failed");
    fflush(nullptr);
    ExitProcess(failures == 0 ? 0 : 1);
}
