/*
 * Checks the serialize helpers with two small object classes: writing an object to bytes and back,
 * copying between objects, building type trees, collecting owned references and turning stored
 * class ids into type records. Both classes are registered once for the suite, before Make
 * produces objects of them by type. Objects from Make belong to the fixture and are destroyed
 * after each test. Crate sends its write, read, remap and type tree transfers through one Transfer
 * template, so the field order is the same in all four.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// An object with a value, a name, an owned reference and a plain one.
class Crate : public Object
{
    VR_DECLARE_OBJECT_CLASS(Crate, Object)
public:
    Crate(MemLabel l, ObjectCreationMode m) : Object(l, m) {}
    int32_t value = 0;
    core::string label;
    int32_t owned = 0;
    int32_t seen = 0;
    // Starts at -1, so a 0 found later can only come from Awake having been called with mode 0.
    int awakened = -1;

    template<class TransferFunction>
    void Transfer(TransferFunction& t)
    {
        t.Transfer(value, "value");
        t.Transfer(label, "label");
        TransferInstanceIDReference(owned, t, kOwningReference);
        TransferInstanceIDReference(seen, t);
    }
    // The type tree gets an enclosing Base node, while the other transfers go straight to the
    // fields. The choice is made at compile time, so BeginTransfer with these arguments is not
    // instantiated for the other transfer classes.
    template<class TransferFunction>
    void Root(TransferFunction& t)
    {
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            t.BeginTransfer("Base", "Crate", this, 0);
            Transfer(t);
            t.EndTransfer();
        }
        else
            Transfer(t);
    }
    void TransferWrite(BinaryStreamWriter& t) override { Root(t); }
    void TransferRead(BinaryStreamReader& t) override { Root(t); }
    void TransferRemap(ReferenceRemapTransfer& t) override { Root(t); }
    void TransferTypeTree(TypeTreeGenerator& t) override { Root(t); }
    void Awake(int mode) override { awakened = mode; }
};

class Empty : public Object
{
    VR_DECLARE_OBJECT_CLASS(Empty, Object)
public:
    Empty(MemLabel l, ObjectCreationMode m) : Object(l, m) {}
};

template<class T>
void Register(const char* name, int32_t classID)
{
    TypeRegistration r = {};
    r.record = TypeRecord{TypeOf<Object>(), &ConstructObjectOfClass<T>, name, "", classID, int32_t(sizeof(T)), TypeRecord::kUnregistered, 0,
        false, false, nullptr, 0};
    r.slot = &TypeContainer<T>::rtti;
    TypeRegistry::RegisterType(r);
}

// StoredClassIDsBecomeTypeRecords repeats 90201 as a literal, so a changed id has to be changed
// there too.
void RegisterClasses()
{
    Register<Crate>("Crate", 90201);
    Register<Empty>("Empty", 90202);
}

class SerializeUtilityTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel(nullptr, &RegisterClasses); }
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }
    void TearDown() override
    {
        for (Object* o : m_Made)
            Object::DestroySingle(o);
    }
    std::vector<Object*> m_Made;
};

TEST_F(SerializeUtilityTest, BytesRoundTripAndReplaceWhatTheArrayHeld)
{
    Crate* a = Make<Crate>();
    a->value = 41;
    a->label = "forty-one";
    a->seen = 1234;
    dynamic_array<uint8_t> bytes;
    // The 1000 old bytes make the size check fail if the writer appends instead of replacing.
    bytes.resize_initialized(1000, 0xEE);
    SerializeObjectToBytes(*a, bytes, 0);
    // Value 4, label length 4, nine characters padded to 12, then 12 for each of the two
    // references: 44 bytes.
    EXPECT_EQ(4u + 4u + 12u + 12u + 12u, bytes.size());
    Crate* b = Make<Crate>();
    DeserializeObjectFromBytes(*b, bytes, 0);
    EXPECT_EQ(41, b->value);
    EXPECT_TRUE(b->label == "forty-one");
    EXPECT_EQ(1234, b->seen);

    ConsoleCapture console;
    // Six bytes hold the value and only half of the label's four-byte length, so the read runs out
    // inside the label.
    bytes.resize_uninitialized(6);
    Crate* c = Make<Crate>();
    DeserializeObjectFromBytes(*c, bytes, 0);
    EXPECT_NE(std::string::npos, console.Get().find("is corrupted!"));
}

TEST_F(SerializeUtilityTest, CopyChecksTheClassAndAwakensTheDestination)
{
    Crate* a = Make<Crate>();
    a->value = 7;
    a->label = "seven";
    Crate* b = Make<Crate>();
    CopyObjectData(*a, *b);
    EXPECT_EQ(7, b->value);
    EXPECT_TRUE(b->label == "seven");
    EXPECT_EQ(0, b->awakened);

    ConsoleCapture console;
    Empty* e = Make<Empty>();
    // The class mismatch is reported on the console rather than returned, which is why the capture
    // starts before the call.
    CopyObjectData(*a, *e);
    EXPECT_NE(std::string::npos, console.Get().find("Source and Destination Types do not match"));
}

TEST_F(SerializeUtilityTest, TypeTreesOfObjectsAndOfClassesWithoutFields)
{
    TypeTree tree;
    BuildObjectTypeTree(*Make<Crate>(), tree, 0);
    EXPECT_STREQ("Crate", tree.Root().Type());
    EXPECT_FALSE(tree.Root().FindByPath("label.Array").IsNull());
    TypeTree empty;
    BuildObjectTypeTree(*Make<Empty>(), empty, 0);
    EXPECT_STREQ("Empty", empty.Root().Type());
    // A class that adds no fields still gets a root named after it, but without children.
    EXPECT_TRUE(empty.Root().FirstChild().IsNull());
}

TEST_F(SerializeUtilityTest, OwnedReferencesAreFollowedOnceEach)
{
    Crate* a = Make<Crate>();
    Crate* b = Make<Crate>();
    Crate* c = Make<Crate>();
    Crate* loose = Make<Crate>();
    a->owned = b->GetInstanceID();
    b->owned = a->GetInstanceID(); // a cycle
    b->seen = c->GetInstanceID();  // not owning: not followed
    // c is reached only through b's plain reference, so neither c nor what it owns may appear. As
    // a and b own each other, the walk has to stop at an id it already holds, and the result is
    // just those two.
    c->owned = loose->GetInstanceID();
    std::set<int32_t> ids;
    CollectOwnedReferences(*a, ids);
    EXPECT_EQ((std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID()}), ids);

    std::set<int32_t> alone;
    // The starting object is part of its own result even when it owns nothing.
    CollectOwnedReferences(*loose, alone);
    EXPECT_EQ(std::set<int32_t>{loose->GetInstanceID()}, alone);

    std::set<int32_t> none;
    IDCollectorFunctor functor(none);
    // An id with no object behind it is not collected, even through an owning reference.
    functor.MapInstanceID(-999998, kOwningReference);
    EXPECT_TRUE(none.empty());
}

struct StoredClassID
{
    int32_t value = 0;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& t) { t.Transfer(value, "value"); }
};

TEST_F(SerializeUtilityTest, StoredClassIDsBecomeTypeRecords)
{
    RegisterPrimitiveConvertersWithTypeRegistry();
    // 90201 is Crate's id and 987654 is registered by no class here; both must still give a record
    // carrying the id.
    for (int32_t classID : {90201, 987654})
    {
        StoredClassID stored{classID};
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree, 0);
        dynamic_array<uint8_t> bytes;
        WriteValueToBytes(stored, bytes, 0);
        MemoryCacheReader cache(bytes);
        TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        const TypeRecord* type = nullptr;
        reader.BeginTransfer("Base", "Holder", nullptr, true);
        ConversionFunction converter = nullptr;
        // The stored node is an int32 but a Type* is asked for, so the reader answers kOtherType
        // and hands back a converter. The converter has to run while the value node is still open.
        ASSERT_EQ(TypeTreeReader::kOtherType, reader.BeginTransfer("value", "Type*", &converter));
        ASSERT_NE(nullptr, converter);
        converter(&type, reader);
        // The first EndTransfer closes value, the second closes Base.
        reader.EndTransfer();
        reader.EndTransfer();
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(classID, type->classID);
        if (classID == 90201)
        {
            EXPECT_EQ(TypeOf<Crate>(), type);
        }
    }
    ClearConversionFunctions();
}
}
