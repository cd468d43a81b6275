// kvx view and kvx export end to end: the files they write read back, and
// the runs they refuse. What the page draws is checked in a browser
// (tests/browser); here only what can be read without one.
#include <gtest/gtest.h>
#include <kvx/geometry/polygon_set.h>
#include <kvx/model/model_file.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/model_file_loading.h"
#include "testkit/kvx_run.h"
#include "testkit/model_builder.h"
#include "tests/app/kvx/json_schema_check.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

class ViewAndExport : public KvxTool {
protected:
    void SetUp() override {
        KvxTool::SetUp();
        const char* samples = std::getenv("KVX_SAMPLES");
        ASSERT_NE(samples, nullptr);
        for (const char* name : {"HOUSE.KVX", "CROSS.KVX"}) {
            fs::copy_file(fs::path(samples) / name, At(name));
        }
        // Every kind of element geometry: only the first and last have a face.
        const std::string make = std::string("'") + VIEW_TEST_HELPER + "' model mixed '" +
                                 At("MIXED.KVX").string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }

    using KvxTool::Kvx;
    // A command line of simple words.
    Ran Kvx(const std::string& line) { return Kvx(Words(line), QuietLeakReports()); }

    PolygonList PolygonsOf(const std::string& name) const {
        ModelFile model;
        LoadError error;
        EXPECT_TRUE(LoadModelFile(At(name).string(), model, error));
        PolygonList polygons;
        BuildPolygonSet(model, polygons);
        return polygons;
    }
};

struct ObjGroup {
    std::vector<Vec3> vertices;
    std::vector<long> face;  // indices into the file's vertex list, from 1
    long firstVertex = 0;
};

// The groups of an OBJ file, by name, with their vertices and one face each.
std::map<std::string, ObjGroup> ReadObj(const std::string& text, std::string& comments) {
    std::map<std::string, ObjGroup> groups;
    std::istringstream in(text);
    std::string line;
    ObjGroup* group = nullptr;
    long vertexCount = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "#") {
            comments += line + "\n";
        } else if (kind == "g") {
            std::string name;
            words >> name;
            EXPECT_EQ(groups.count(name), 0U) << name << " twice";
            group = &groups[name];
            group->firstVertex = vertexCount + 1;
        } else if (kind == "v") {
            Vec3 v;
            words >> v.x >> v.y >> v.z;
            EXPECT_TRUE(words) << line;
            ++vertexCount;
            if (group != nullptr) group->vertices.push_back(v);
        } else if (kind == "f") {
            long index = 0;
            while (words >> index) {
                if (group != nullptr) group->face.push_back(index);
            }
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    return groups;
}

TEST_F(ViewAndExport, AnObjFileReadsBackAsTheElementsWithFaces) {
    // By default +y is up, as OBJ readers take it: the model's +z turned to
    // +y, (x, y, z) as (x, z, -y); --up z keeps the model's own axes.
    for (const auto& [model, up] :
         std::vector<std::pair<std::string, std::string>>{{"HOUSE.KVX", ""},
                                                          {"MIXED.KVX", ""},
                                                          {"HOUSE.KVX", " --up z"},
                                                          {"HOUSE.KVX", " --up y"}}) {
        SCOPED_TRACE(model + up);
        const bool zUp = up == " --up z";
        const Ran run = Kvx("export " + model + up + " -o out.obj");
        ASSERT_EQ(run.status, 0) << run.err;
        std::string comments;
        const auto groups = ReadObj(ReadText(At("out.obj")), comments);
        EXPECT_NE(comments.find(zUp ? "one model unit per unit, +z up"
                                    : "one model unit per unit, +y up"),
                  std::string::npos)
            << comments;
        const PolygonList polygons = PolygonsOf(model);
        std::size_t faced = 0;
        for (std::size_t e = 0; e < polygons.size(); ++e) {
            const auto found = groups.find("element_" + std::to_string(e));
            if (polygons[e].vertices.size() < 3) {
                EXPECT_EQ(found, groups.end()) << "element " << e << " has no face";
                continue;
            }
            ++faced;
            ASSERT_NE(found, groups.end()) << "element " << e;
            const ObjGroup& group = found->second;
            ASSERT_EQ(group.vertices.size(), polygons[e].vertices.size());
            for (std::size_t k = 0; k < group.vertices.size(); ++k) {
                const Vec3& v = polygons[e].vertices[k];
                EXPECT_EQ(group.vertices[k].x, v.x);
                EXPECT_EQ(group.vertices[k].y, zUp ? v.y : v.z);
                EXPECT_EQ(group.vertices[k].z, zUp ? v.z : -v.y);
            }
            // One polygon over the group's own vertices, wound the other
            // way round from the element's order.
            std::vector<long> expected;
            for (std::size_t k = group.vertices.size(); k-- > 0;) {
                expected.push_back(group.firstVertex + static_cast<long>(k));
            }
            EXPECT_EQ(group.face, expected) << "element " << e;
        }
        EXPECT_EQ(groups.size(), faced);
    }
    const Ran json = Kvx("export MIXED.KVX -o mixed.gltf --json");
    EXPECT_EQ(json.status, 0) << json.err;
    KeepForSchema(json.out);
    // glTF's root node turns the model upright, except with --up z.
    for (const bool zUp : {false, true}) {
        ASSERT_EQ(Kvx(std::string("export HOUSE.KVX -o up.gltf") + (zUp ? " --up z" : "")).status,
                  0);
        const nlohmann::json gltf = nlohmann::json::parse(ReadText(At("up.gltf")));
        EXPECT_EQ(gltf["nodes"][0].contains("rotation"), !zUp) << gltf["nodes"][0].dump();
    }
    const Ran run = Kvx("export MIXED.KVX -o mixed.obj");
    EXPECT_EQ(run.err,
              "kvx: MIXED.KVX: left out, having no face: elements 1 (plane only), 2 "
              "(two nodes), 3 (one node)\n");
    EXPECT_EQ(run.out, "MIXED.KVX: 2 faces of 5 elements -> mixed.obj\n");
    EXPECT_NE(ReadText(At("mixed.obj"))
                  .find("# left out: elements 1 (plane only), 2 (two nodes), 3 (one node)\n"),
              std::string::npos);
}

TEST_F(ViewAndExport, APageHoldsItsModelAndScriptAndNothingFromOutside) {
    // A name that would end a script element or open a comment in it, were
    // it not escaped.
    const std::string name = "a<!--<script>.KVX";
    fs::copy_file(At("HOUSE.KVX"), At(name));
    const Ran run = Kvx({"view", "--json", name, "-o", "page.html"}, QuietLeakReports());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = ReadText(At("page.html"));
    for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url("}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    const std::string open = "<script type=\"application/json\" id=\"kvx-model\">";
    const std::size_t start = page.find(open);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = page.find("</script>", start);
    const std::string embedded = page.substr(start + open.size(), end - start - open.size());
    EXPECT_EQ(embedded.find('<'), std::string::npos);
    const nlohmann::json model = nlohmann::json::parse(embedded);
    EXPECT_EQ(model["title"], name);
    EXPECT_EQ(model["elements"].size(), 14U);
    // Each element's nodes, for the hover, as kvx info names them.
    const Ran info = Kvx({"info", "--json", name}, QuietLeakReports());
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json facts = nlohmann::json::parse(info.out)["models"][0]["elements"];
    for (std::size_t e = 0; e < facts.size(); ++e) {
        EXPECT_EQ(model["elements"][e]["nodes"], facts[e]["nodes"]) << "element " << e;
        EXPECT_EQ(model["elements"][e]["nodes"].size(), model["elements"][e]["vertices"].size());
    }
    EXPECT_EQ(model["order"], "computed");  // the sample's links reach its root alone
    EXPECT_FALSE(model["sequence"].is_null());
    EXPECT_NE(page.find("window.kvxView"), std::string::npos);

    KeepForSchema(run.out);
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["models"][0]["order"], "computed");
    EXPECT_EQ(report["models"][0]["status"], "written");
}

// -o - puts the page, and nothing else, on standard output; what is wrong
// with the model still goes to standard error.
TEST_F(ViewAndExport, APageCanGoToStandardOutput) {
    for (const char* model : {"HOUSE.KVX", "CROSS.KVX"}) {
        SCOPED_TRACE(model);
        const Ran file = Kvx(std::string("view ") + model + " -o page.html");
        const Ran piped = Kvx(std::string("view ") + model + " -o -");
        EXPECT_EQ(piped.status, file.status);
        EXPECT_EQ(piped.out, ReadText(At("page.html")));
        EXPECT_EQ(piped.err, file.err);
        EXPECT_NE(piped.err, "");  // the samples store no usable sequence
    }
}

TEST_F(ViewAndExport, PlanesThatAreNotNumbersReachThePageAsText) {
    // Three nodes on one line: the plane through them has no direction.
    writer::Model m;
    m.AddPolygon({m.AddNode(0, 0, 0), m.AddNode(10, 10, 10), m.AddNode(20, 20, 20)});
    ASSERT_TRUE(writer::WriteFile(At("LINE.KVX").string(), writer::Encode(m)));
    ASSERT_TRUE(std::isnan(PolygonsOf("LINE.KVX")[0].plane.normal.x));
    ASSERT_EQ(Kvx("view LINE.KVX -o line.html").status, 0);
    const std::string page = ReadText(At("line.html"));
    EXPECT_NE(page.find("\"plane\":[\"NaN\",\"NaN\",\"NaN\","), std::string::npos);
}

TEST_F(ViewAndExport, RunsThatCannotBeDoneWriteNothing) {
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"view HOUSE.KVX -o page.png", 2, "the page's name must end in .html or .htm"},
        {"view HOUSE.KVX CROSS.KVX -o out.html", 2, "view shows one model"},
        {"view MISSING.KVX -o out.html", 2, "kvx: MISSING.KVX: "},
        {"view HOUSE.KVX -o nofolder/out.html", 2, "cannot write nofolder/out.html"},
        {"export HOUSE.KVX -o out.stl", 2, "the file's name must end in .gltf, .glb or .obj"},
        {"export HOUSE.KVX CROSS.KVX -o out.obj", 2, "export writes one model"},
        {"export MISSING.KVX -o out.gltf", 2, "kvx: MISSING.KVX: "},
        {"export HOUSE.KVX -o nofolder/out.glb", 2, "cannot write nofolder/out.glb"},
        // A format told by the name cannot be told from standard output.
        {"export HOUSE.KVX -o -", 2, "standard output has none; give a name ending in .gltf"},
        {"view HOUSE.KVX -o - --json", 2, "-o - writes the page to standard output: --json"},
        {"view HOUSE.KVX -o - --json-lines", 2, "--json-lines cannot share it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran run = Kvx(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        for (const char* name : {"page.png", "out.html", "out.stl", "out.obj", "out.gltf"}) {
            EXPECT_FALSE(fs::exists(At(name))) << name;
        }
    }
}

// The WebAssembly module goes into a page as kvx view finds it when it
// runs: in the folder KVX_PAGE_MODULE_DIR names, else in the install's
// data folder beside the program; a named folder without it is refused.
TEST_F(ViewAndExport, APageCarriesTheModuleKvxFindsAsItRuns) {
    const writer::Bytes script = {'a', 'b', 'c'};
    const writer::Bytes wasm = {0, 'a', 's', 'm', 1, 0, 0, 0};
    const std::string withModule = "id=\"kvx-module\">YWJj</script>";
    const std::string withWasm = "id=\"kvx-wasm\">AGFzbQEAAAA=</script>";
    const std::string noModule = "id=\"kvx-module\"></script>";
    Write("module/kvx_module.js", script);
    Write("module/kvx_module.wasm", wasm);
    Write("half/kvx_module.js", script);
    Write("empty/kvx_module.js", writer::Bytes{});
    Write("empty/kvx_module.wasm", wasm);
    // An install moved elsewhere: kvx and its data folder as installed.
    const fs::path program = At("install/bin/kvx");
    const fs::path data = program.parent_path() / KVX_PROGRAM_TO_DATA;
    fs::create_directories(program.parent_path());
    fs::copy_file(KVX_BINARY, program);
    Write((fs::relative(data, dir_) / "kvx_module.js").string(), script);
    Write((fs::relative(data, dir_) / "kvx_module.wasm").string(), wasm);
    fs::create_directories(At("bare/bin"));
    fs::copy_file(KVX_BINARY, At("bare/bin/kvx"));

    struct Case {
        const char* what;
        fs::path program;
        std::string folder;  // KVX_PAGE_MODULE_DIR; empty: not set
        int status;
        const char* expected;  // in the page, or on standard error when refused
    };
    const std::string named = "KVX_PAGE_MODULE_DIR: cannot read the page's module ";
    const Case cases[] = {
        {"named", KVX_BINARY, At("module").string(), 0, nullptr},
        {"installed beside the program", program, "", 0, nullptr},
        {"named rather than installed", program, At("empty").string(), 2, "it is empty"},
        {"neither", At("bare/bin/kvx"), "", 0, nullptr},
        {"named without its WebAssembly", KVX_BINARY, At("half").string(), 2,
         "kvx_module.wasm: No such file or directory"},
        {"named, missing", KVX_BINARY, At("missing").string(), 2,
         "kvx_module.js: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(At("page.html"));
        RunSetup setup = QuietLeakReports();
        setup.environment.push_back("KVX_PAGE_MODULE_DIR=" + c.folder);
        const Ran run =
            RunIn(dir_, c.program.string(), Words("view HOUSE.KVX -o page.html"), setup);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(At("page.html")));
            continue;
        }
        const std::string page = ReadText(At("page.html"));
        const bool found = std::string(c.what) != "neither";
        EXPECT_EQ(page.find(withModule) != std::string::npos, found);
        EXPECT_EQ(page.find(withWasm) != std::string::npos, found);
        EXPECT_EQ(page.find(noModule) != std::string::npos, !found);
        // The model file's bytes go with the module, to sequence and save.
        EXPECT_EQ(page.find("id=\"kvx-file\"></script>") == std::string::npos, found);
    }
}

TEST_F(ViewAndExport, AModelThatCannotBeSequencedIsStillShown) {
    const Ran run = Kvx("view --json CROSS.KVX -o cross.html");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot be sequenced: elements 0 and 1 cut each other's "
                           "planes; drawn in index order, the elements that cannot be ordered "
                           "marked"),
              std::string::npos)
        << run.err;
    KeepForSchema(run.out);
    const nlohmann::json report = nlohmann::json::parse(run.out)["models"][0];
    EXPECT_EQ(report["order"], "index");
    // The same shape as sequence's and render's: each member with the element that cuts it.
    EXPECT_EQ(report["core"]["members"],
              nlohmann::json::parse(R"([{"element": 0, "cutBy": 1}, {"element": 1, "cutBy": 0}])"));
    EXPECT_EQ(report["core"]["withoutSearch"], true);
    EXPECT_TRUE(fs::exists(At("cross.html")));
}

}  // namespace
}  // namespace kvx
