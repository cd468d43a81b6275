// The interactive run end to end on streams, in a scratch folder.
#include "app/kvxseq/program_driver.h"

#include <gtest/gtest.h>
#include <kvx/model/model_file.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/common/model_file_loading.h"
#include "testkit/sample_models.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using writer::Bytes;

// Each test puts model files in a folder of its own, feeds a typed name to RunProgram through
// string streams, and compares the dialogue and the OUTPUT.KVX left behind. The fixture makes that
// folder the current one, because the typed names and the default output are relative paths. Run
// also demands a return value of 0 and an empty error stream, so failures are looked for in the
// dialogue text. The typed name is not echoed there, which is why this banner runs straight from
// the prompt to "Loading...".
const std::string BANNER =
    "KVX Rendering Sequence Calculator\n"
    "Written by the kvxseq authors, December 2026\n"
    "\n"
    "Enter KVX file: Loading...";

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("kvx_driver_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was cut short never reached TearDown, and an OUTPUT.KVX it left here would
        // upset the checks that no output exists.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The folder is left before it is deleted: some systems refuse to remove the current
        // folder, and the next SetUp would otherwise ask for a current path that is gone.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // ASSERT_TRUE returns from the function it stands in, which therefore has to be void. A failed
    // write ends Write, not the calling test.
    static void Write(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(writer::WriteFile(name, bytes));
    }
    static std::string Run(const std::string& input) {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        // EXPECT and not ASSERT, since a function that returns a string cannot hold an ASSERT.
        EXPECT_EQ(RunProgram(in, out, err), 0);
        EXPECT_EQ(err.str(), "");
        return out.str();
    }
    // A missing file reads as empty Bytes, so comparing with bytes that are not empty also proves
    // that the file exists.
    static Bytes Read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path old_, dir_;
};

TEST_F(Driver, SuccessfulRunWritesTheSequencedModel) {
    writer::Model cube = writer::Cube();
    // The cube's elements are 0 to 5, so 9 names none of them. The dialogue must show it as read,
    // while the output must get the root that was found, 0.
    cube.root = {9, 0};
    Write("CUBE.KVX", writer::Encode(cube));
    const std::string out = Run("CUBE.KVX\n");
    // Six numbered + signs stand for the six elements. The seven bare ones match the empty sides
    // of a binary tree of six nodes, as the single + of the model without elements matches an
    // empty tree.
    EXPECT_EQ(out, BANNER +
                       "Done\n\n"
                       "- KVX INFORMATION -\n"
                       "Texture      = STONE\n"
                       "Num Inserts  = 1\n"
                       "Num Nodes    = 8\n"
                       "Num Elements = 6\n"
                       "Root Element = 9\n"
                       "\n"
                       "\n"
                       "1.+ 2.+ 3.+ 4.+ 5.+ 6.+ + + + + + + + \n"
                       "SUCCESS.  Traversing tree...\n"
                       "Writing file...\n");
    // Each face has the others behind it: a chain of back links from 0.
    ModelFile written;
    LoadError error;
    ASSERT_TRUE(LoadModelFile("OUTPUT.KVX", written, error)) << error.Describe();
    EXPECT_EQ(written.rootElement(), 0);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(written.link(i).frontLink, NO_LINK);
        // Element 0 links back to 1 and so on up to 4, which links to 5; element 5 is last and
        // links to nothing.
        EXPECT_EQ(written.link(i).backLink, i < 5 ? i + 1 : NO_LINK);
    }
    EXPECT_EQ(fs::file_size("OUTPUT.KVX"), fs::file_size("CUBE.KVX"));
}

TEST_F(Driver, TrailingBytesOfAnyLengthAreDropped) {
    const Bytes ship = writer::Encode(writer::Ship());
    Write("SHIP.KVX", ship);
    const std::string alone = Run("SHIP.KVX\n");
    const Bytes sequenced = Read("OUTPUT.KVX");
    for (const std::size_t trailing :
         {std::size_t{1}, std::size_t{1} << 20, std::size_t{2} << 20}) {
        Bytes longer = ship;
        // The filler is not zero, so bytes carried into the output would show in the comparison.
        longer.resize(ship.size() + trailing, 0x5A);
        Write("LONG.KVX", longer);
        // Without this, a run that wrote nothing would pass on the identical output of the run
        // before.
        fs::remove("OUTPUT.KVX");
        EXPECT_EQ(Run("LONG.KVX\n"), alone) << trailing;
        EXPECT_EQ(Read("OUTPUT.KVX"), sequenced) << trailing;
    }
}

TEST_F(Driver, FailedSearchWritesNothingAndKeepsAnEarlierOutput) {
    Write("CROSS.KVX", writer::Encode(writer::CrossingPair()));
    // These three bytes are no model; finding them unchanged shows that the output is not emptied
    // before the search has succeeded.
    Write("OUTPUT.KVX", {1, 2, 3});
    const std::string out = Run("CROSS.KVX\n");
    EXPECT_TRUE(out.ends_with("Root Element = 0\n\n\n1.- FAILED\n")) << out;
    EXPECT_EQ(Read("OUTPUT.KVX"), (Bytes{1, 2, 3}));
}

TEST_F(Driver, WarnsAboutCornersOffTheirPlane) {
    Write("WARP.KVX", writer::Encode(writer::WarpedQuad()));
    const std::string out = Run("WARP.KVX\n");
    EXPECT_NE(out.find("Root Element = 0\n\nWARNING! Element 5 is not coplanar!\n\n"),
              std::string::npos)
        << out;
    // The warning does not stop the run: the model is still sequenced and written.
    EXPECT_TRUE(fs::exists("OUTPUT.KVX"));
}

TEST_F(Driver, FileNameIsAtMostTwelveCharactersAsTyped) {
    Write("TWELVE__.KVX", writer::Encode(writer::Cube()));
    Write(" LEAD.KVX", writer::Encode(writer::Cube()));
    // What Windows would open for a name ending in blanks or dots.
    Write("TRIM.KVX", writer::Encode(writer::Cube()));
    fs::create_directory("IN");
    Write("IN/TRIM.KVX", writer::Encode(writer::Cube()));
    // TWELVE__.KVXYZ loads because its first twelve characters are TWELVE__.KVX, while
    // TWELVE__.KV_X is cut to TWELVE__.KV_, which is not there. IN./TRIM.KVX is exactly twelve
    // long, so it fails for its dot and not through cutting.
    const struct {
        const char* what;
        std::string input;
        bool loads;
    } cases[] = {
        {"exactly twelve", "TWELVE__.KVX\n", true},
        {"twelve and no newline", "TWELVE__.KVX", true},
        {"longer names are cut to twelve", "TWELVE__.KVXYZ\n", true},
        {"cut to a name that does not exist", "TWELVE__.KV_X\n", false},
        {"leading blank kept", " LEAD.KVX\n", true},
        {"the name that the next ones would be trimmed to", "TRIM.KVX\n", true},
        {"trailing blank kept", "TRIM.KVX \n", false},
        {"trailing dot kept", "TRIM.KVX.\n", false},
        {"trailing dots kept", "TRIM.KVX..\n", false},
        {"trailing dot and blank kept", "TRIM.KVX. \n", false},
        {"in a folder", "IN/TRIM.KVX\n", true},
        {"a folder's name with a trailing dot kept", "IN./TRIM.KVX\n", false},
        {"empty line", "\n", false},
        {"no input at all", "", false},
    };
    for (const auto& c : cases) {
        // Clears the output of the case before, so that the check below speaks of this one.
        // Removing a file that is not there is no error.
        fs::remove("OUTPUT.KVX");
        const std::string out = Run(c.input);
        if (c.loads) {
            EXPECT_TRUE(out.starts_with(BANNER + "Done\n")) << c.what;
        } else {
            // The whole output is compared: nothing follows the message, not even a newline.
            EXPECT_EQ(out, BANNER + "Unable to open KVX file!") << c.what;
            EXPECT_FALSE(fs::exists("OUTPUT.KVX")) << c.what;
        }
    }
}

TEST_F(Driver, ReadingStopsBeforeTheThirteenthCharacter) {
    // Fifteen letters: A to L are taken, and MNO and the newline stay in the stream.
    std::istringstream in("ABCDEFGHIJKLMNO\nnext");
    EXPECT_EQ(ReadFileName(in), "ABCDEFGHIJKL");
    EXPECT_EQ(in.get(), 'M');
    std::istringstream exact("ABCDEFGHIJKL\nnext");
    EXPECT_EQ(ReadFileName(exact), "ABCDEFGHIJKL");
    EXPECT_EQ(exact.get(), 'n');  // the newline after twelve characters is consumed
}

// kvx escapes what could act on a terminal; the dialogue prints the
// texture field's bytes as they are, up to its first zero byte.
TEST_F(Driver, TheTextureNameIsPrintedAsRead) {
    // The fourteen-byte name fills the field and leaves no room for a zero byte, so printing must
    // stop at the field's width. The last texture is built with an explicit length, or the string
    // would end at AB.
    const struct {
        const char* what;
        std::string texture;
        std::string shown;
    } cases[] = {
        {"a title-setting escape and a byte that is no UTF-8", "\x1b]0;t\x07\xff",
         "\x1b]0;t\x07\xff"},
        {"all fourteen bytes, no zero byte", "WOOD_PLANKS_14", "WOOD_PLANKS_14"},
        {"a zero byte ends it", std::string("AB\0CD", 5), "AB"},
    };
    for (const auto& c : cases) {
        writer::Model cube = writer::Cube();
        cube.texture = c.texture;
        Write("T.KVX", writer::Encode(cube));
        const std::string out = Run("T.KVX\n");
        // The next line's start is part of the text sought, so extra bytes after the name would
        // fail the test.
        EXPECT_NE(out.find("\nTexture      = " + c.shown + "\nNum Inserts"), std::string::npos)
            << c.what << ":\n"
            << out;
    }
}

TEST_F(Driver, ModelWithoutElementsGetsNoRoot) {
    writer::Model empty;
    empty.texture = "NOTHING";
    // Root 4 is printed as read, but with no element to be the root the output must hold NO_LINK.
    empty.root = {4, 0};
    Write("EMPTY.KVX", writer::Encode(empty));
    const std::string out = Run("EMPTY.KVX\n");
    EXPECT_TRUE(
        out.ends_with("Num Elements = 0\nRoot Element = 4\n\n\n+ \nSUCCESS.  Traversing tree...\n"
                      "Writing file...\n"))
        << out;
    ModelFile written;
    LoadError error;
    ASSERT_TRUE(LoadModelFile("OUTPUT.KVX", written, error));
    EXPECT_EQ(written.rootElement(), NO_LINK);
}

TEST_F(Driver, MoreThan255ElementsAreRefused) {
    writer::Model big;
    const std::uint8_t a = big.AddNode(0, 0, 0);
    const std::uint8_t b = big.AddNode(1, 0, 0);
    const std::uint8_t c = big.AddNode(0, 1, 0);
    // One more than the limit: the last element would be number 255, the value that stands for no
    // link. They can all share three nodes, as the count is refused before any search.
    for (int k = 0; k < 256; ++k) big.AddPolygon({a, b, c});
    Write("BIG.KVX", writer::Encode(big));
    const std::string out = Run("BIG.KVX\n");
    EXPECT_TRUE(
        out.ends_with("Root Element = 0\n\nToo many elements to sequence: 256 (the limit is 255, "
                      "since links name elements by one byte and 255 means none)\n"))
        << out;
    EXPECT_FALSE(fs::exists("OUTPUT.KVX"));
}

TEST_F(Driver, AnOutputThatCannotBeWrittenIsReported) {
    Write("CUBE.KVX", writer::Encode(writer::Cube()));
    Write("blocker", {0});  // a file where the output's folder should be
    std::istringstream in("CUBE.KVX\n");
    std::ostringstream out;
    std::ostringstream err;
    // Even a failed write returns 0; the dialogue is where it is reported.
    EXPECT_EQ(RunProgram(in, out, err, "blocker/OUTPUT.KVX"), 0);
    EXPECT_TRUE(
        out.str().ends_with("Writing file...\nUnable to write blocker/OUTPUT.KVX: cannot create "
                            "a file in its folder: Not a directory\n"))
        << out.str();
}

// OUTPUT.KVX typed is a run in place; a model that OUTPUT.KVX is only a
// link to is an input like any other, not written over.
TEST_F(Driver, AnOutputThatLeadsToTheModelTypedIsRefused) {
    const Bytes model = writer::Encode(writer::Cube());
    Write("M.KVX", model);
    std::error_code linked;
    // The error_code form does not throw, so a system that cannot make links skips the test.
    fs::create_symlink("M.KVX", "OUTPUT.KVX", linked);
    if (linked) GTEST_SKIP() << "no symbolic link can be made here: " << linked.message();
    EXPECT_TRUE(Run("M.KVX\n").ends_with(
        "Writing file...\nUnable to write OUTPUT.KVX: its output OUTPUT.KVX is the input M.KVX\n"));
    EXPECT_EQ(Read("M.KVX"), model);
    // Typed through the link's own name, the model is sequenced in place.
    EXPECT_TRUE(Run("OUTPUT.KVX\n").ends_with("Writing file...\n"));
    // Read by its own name, the model has changed, so the write went through the link and did not
    // just replace the link with a new file.
    EXPECT_NE(Read("M.KVX"), model);
}

}  // namespace
}  // namespace kvx
