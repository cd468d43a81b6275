/* The C interface as a C program uses it, through the shared library.
 * Usage: kvx_c_test SAMPLES_FOLDER SCRATCH_FOLDER [HARD_MODEL]
 * With HARD_MODEL (a model whose step-by-step search takes seconds), also
 * the time limit, the progress callback and cancelling. */
#include <errno.h>
#include <kvx/kvx.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Takes the library's C functions through loading, reading, sequencing, storing, building, editing
   and saving, and counts failed checks instead of stopping at the first. main sets the two folders
   before any test, since path_of's callers rely on them. Models, sequences and byte buffers that a
   test obtains are freed by that test through the library's own functions. The process returns 1
   if the shared count is not zero and 2 if the folders were not given. */
static int failures = 0;

/* A failed check does not leave the function, so the lines after it run on whatever the failed
   call left behind. The do-while makes the macro a single statement, and the condition is
   evaluated once, which matters because most conditions here are the calls under test. */
#define EXPECT(condition)                                                           \
    do {                                                                            \
        if (!(condition)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                             \
        }                                                                           \
    } while (0)

static const char* samples;
static const char* scratch;

/* Hands out four static buffers in turn, so a result stays valid until the fourth call after it;
   the fifth path overwrites the first. That is enough for save_errors, which holds two at once.
   Nothing is to be freed, and a path over 1023 characters is cut. */
static char* path_of(const char* folder, const char* name) {
    static char path[4][1024];
    static int next = 0;
    char* p = path[next++ % 4];
    snprintf(p, sizeof path[0], "%s/%s", folder, name);
    return p;
}

/* A load that succeeds must also set the error's status to KVX_OK, not leave it as it was. The
   caller owns the model; after a failed load the count goes up and the result may be NULL. */
static kvx_model* load(const char* name) {
    kvx_model* model = NULL;
    kvx_error error;
    const int status = kvx_model_load_file(path_of(samples, name), &model, &error);
    EXPECT(status == KVX_OK && model != NULL && error.status == KVX_OK);
    return model;
}

/* Returns a malloc'd buffer for the caller to free. If the file cannot be opened it returns NULL
   and leaves *size alone, so the caller sets the size beforehand. */
static unsigned char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    unsigned char* data;
    long n;
    if (f == NULL) return NULL;
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* malloc(0) may return NULL, which the caller would take for a missing file, so an empty file
       still asks for one byte. */
    data = malloc(n > 0 ? (size_t)n : 1);
    *size = fread(data, 1, (size_t)n, f);
    fclose(f);
    return data;
}

static void version(void) {
    /* Lower bounds, so that a later, higher version passes unchanged. */
    EXPECT(strlen(kvx_version()) >= 5);
    EXPECT(kvx_version_number() >= 10000);
}

/* Every way loading fails says so with its code, errno or offset. */
static void load_errors(void) {
    /* Starts as a pointer that is not NULL and points to no model, so the check below can tell
       that a failed load sets it to NULL. It is never read through or freed. */
    kvx_model* model = (kvx_model*)&model;
    kvx_error error;
    static const unsigned char short_file[5] = {0, 0, 'A', 'B', 'C'};
    EXPECT(kvx_model_load_file(path_of(scratch, "missing.kvx"), &model, &error) ==
           KVX_ERROR_SYSTEM);
    /* An error from the system carries errno and no place in the file, hence offset -1; a format
       error below carries the offset. */
    EXPECT(model == NULL && error.system_error == ENOENT && error.offset == -1);
    EXPECT(strstr(error.message, "KVX file") != NULL);
    /* A folder given as a file: the system error must say so. */
    EXPECT(kvx_model_load_file(scratch, &model, &error) == KVX_ERROR_SYSTEM);
    EXPECT(error.system_error == EISDIR);
    EXPECT(kvx_model_load_bytes(short_file, sizeof short_file, &model, &error) == KVX_ERROR_FORMAT);
    /* The five bytes end 17 short of the header, and the offset is where they end. */
    EXPECT(error.offset == 5 && strstr(error.message, "shorter than the 22-byte header"));
    EXPECT(kvx_model_load_file(NULL, &model, &error) == KVX_ERROR_ARGUMENT);
    /* The error may be left out. */
    EXPECT(kvx_model_load_bytes(short_file, sizeof short_file, &model, NULL) == KVX_ERROR_FORMAT);
}

/* What a model holds, and kvxseq's bytes once it is sequenced. */
static void read_and_sequence(void) {
    kvx_model* model = load("HOUSE.KVX");
    kvx_model_header header;
    kvx_element element;
    kvx_node node;
    kvx_error error;
    kvx_sequence* sequence = NULL;
    kvx_sequence_summary summary;
    kvx_check check;
    unsigned char nodes[KVX_MAX_CORNERS];
    unsigned front, back;
    int32_t order[64];
    size_t count = 0;
    char problem[128];
    uint8_t* bytes = NULL;
    size_t size = 0;
    int32_t e, f, b;
    EXPECT(kvx_model_header_of(model, &header, &error) == KVX_OK);
    EXPECT(strcmp(header.texture, "HOUSE") == 0 && header.texture_length == 5);
    EXPECT(header.node_count == 28 && header.element_count == 14 && header.insert_records == 0);
    EXPECT(kvx_model_node(model, 0, &node, &error) == KVX_OK);
    /* The 28 nodes are numbered 0 to 27, so 28 is the first number out of range; 14 is the same
       for the elements below. */
    EXPECT(kvx_model_node(model, 28, &node, &error) == KVX_ERROR_ARGUMENT);
    EXPECT(kvx_model_element(model, 0, &element, &error) == KVX_OK);
    EXPECT(strcmp(element.form_name, "node list") == 0 && element.form == KVX_FORM_NODE_LIST);
    /* An element whose corners all lie on its plane has no vertex to name, which is told by -1. */
    EXPECT(element.corner_count == 4 && element.coplanar && element.off_plane_vertex == -1);
    EXPECT(element.normal[0] == -1.0F && element.distance == -60.0F);
    /* The two outputs passed as NULL are not wanted and may be left out. */
    EXPECT(kvx_model_element_corners(model, 0, nodes, NULL, NULL, &error) == KVX_OK);
    EXPECT(nodes[0] == 0 && nodes[1] == 2 && nodes[2] == 6 && nodes[3] == 4);
    EXPECT(kvx_model_element(model, 14, &element, &error) == KVX_ERROR_ARGUMENT);

    /* NULL in place of options is accepted and still finds a sequence. */
    EXPECT(kvx_model_sequence(model, NULL, &sequence, &error) == KVX_OK);
    EXPECT(kvx_sequence_summary_of(sequence, &summary, &error) == KVX_OK);
    EXPECT(summary.outcome == KVX_FOUND && summary.depth == 8 && summary.element_count == 14);
    /* 14 tree nodes for 14 elements, one each. With a sequence found, the core is empty and so is
       the sentence that would explain a failure. */
    EXPECT(summary.tree_nodes == 14 && summary.core_size == 0 && summary.sentence[0] == '\0');
    /* tree_root is a position among the tree's nodes, not an element number. The element held at
       that node is what must equal root_element. */
    EXPECT(kvx_sequence_tree_node(sequence, (size_t)summary.tree_root, &e, &f, &b, &error) ==
           KVX_OK);
    EXPECT(e == (int32_t)summary.root_element);
    EXPECT(kvx_sequence_link(sequence, 0, &front, &back, &error) == KVX_OK);
    /* The check, the link and the painter's order below are asked of the model and not of the
       sequence, so the links found have to be stored in it first. */
    EXPECT(kvx_model_store(model, sequence, &error) == KVX_OK);
    EXPECT(kvx_model_check(model, &check, &error) == KVX_OK && check.valid && check.depth == 8);
    EXPECT(kvx_model_link(model, 0, &front, &back, &error) == KVX_OK);
    /* The call is not told how long order is, so the array must have room for every element; 64 is
       ample for 14. The problem text does get its size. */
    EXPECT(kvx_model_painter_order(model, 1000, 200, 300, order, &count, problem, sizeof problem,
                                   &error) == KVX_OK);
    EXPECT(count == 14 && problem[0] == '\0');
    /* The model is still used after this: what was stored in it must not depend on the sequence. */
    kvx_sequence_free(sequence);

    /* Its bytes are kvxseq's, saved as they are. */
    EXPECT(kvx_model_to_bytes(model, &bytes, &size, &error) == KVX_OK && size > 0);
    EXPECT(kvx_model_save(model, path_of(scratch, "HOUSE.KVX"), 0, &error) == KVX_OK);
    {
        size_t saved_size = 0;
        unsigned char* saved = read_file(path_of(scratch, "HOUSE.KVX"), &saved_size);
        EXPECT(saved != NULL && saved_size == size && memcmp(saved, bytes, size) == 0);
        free(saved);
    }
    /* Memory from the library goes back through kvx_free and read_file's through free; a shared
       library may use another heap, so the two must not be swapped. */
    kvx_free(bytes);
    kvx_model_free(model);
}

static void no_sequence(void) {
    kvx_model* model = load("CROSS.KVX");
    kvx_sequence* sequence = NULL;
    kvx_sequence_summary summary;
    kvx_error error;
    int32_t element, cut_by;
    /* A model that has no sequence is an answer, not an error: the call returns KVX_OK, the
       outcome tells, and the sequence object still has to be freed. */
    EXPECT(kvx_model_sequence(model, NULL, &sequence, &error) == KVX_OK);
    EXPECT(kvx_sequence_summary_of(sequence, &summary, &error) == KVX_OK);
    EXPECT(summary.outcome == KVX_NO_SEQUENCE && summary.core_size == 2);
    EXPECT(strcmp(summary.sentence, "elements 0 and 1 cut each other's planes") == 0);
    /* The first core member gives as numbers what the sentence says in words: element 0 is cut by
       element 1. */
    EXPECT(kvx_sequence_core_member(sequence, 0, &element, &cut_by, &error) == KVX_OK);
    EXPECT(element == 0 && cut_by == 1);
    /* There are no links to store, so storing is refused as a wrong argument. */
    EXPECT(kvx_model_store(model, sequence, &error) == KVX_ERROR_ARGUMENT);
    kvx_sequence_free(sequence);
    kvx_model_free(model);
}

/* Floats as kvx writes them: the shortest text that reads back. */
static void float_texts(void) {
    /* Negative zero loses its sign. 0.1F is not exactly a tenth, yet "0.1" reads back as the same
       float, so no further digits are written. */
    static const struct {
        float value;
        const char* text;
    } cases[] = {
        {-0.0F, "0"}, {0.1F, "0.1"}, {-60.0F, "-60"}, {1e-7F, "1e-07"}, {16777216.0F, "16777216"}};
    char text[32];
    kvx_error error;
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT(kvx_float_text(cases[i].value, text, sizeof text, &error) == KVX_OK);
        EXPECT(strcmp(text, cases[i].text) == 0);
    }
    /* "0.1" needs four bytes with its terminator. Three are refused, not filled with a shortened
       text. */
    EXPECT(kvx_float_text(0.1F, text, 3, &error) == KVX_ERROR_ARGUMENT);
}

/* A model made here: a square over four nodes, then edited. */
static void build_and_edit(void) {
    const kvx_new_node corners[4] = {
        {0, 0, 0, 0}, {100, 0, 0, 0}, {100, 100, 0, 0}, {0, 100, 0, 0}};
    kvx_new_node wide[4];
    const uint8_t square[4] = {0, 1, 2, 3};
    const uint8_t triangle[3] = {0, 1, 2};
    const uint8_t bad[3] = {0, 1, 9};
    kvx_new_element elements[2];
    kvx_new_model parts;
    kvx_model* model = NULL;
    kvx_model* copy = NULL;
    kvx_model_header header;
    kvx_node node;
    kvx_element element;
    kvx_error error;
    char warning[KVX_MESSAGE_SIZE];
    size_t added = 0;
    /* Fields not set below are then zero or NULL instead of whatever was on the stack. */
    memset(&parts, 0, sizeof parts);
    memcpy(wide, corners, sizeof wide);
    kvx_new_element_init(&elements[0]);
    elements[0].corner_count = 4;
    elements[0].nodes = square;
    /* A value to recognise the element by: it is looked for again after nodes have been changed
       and added. */
    elements[0].attr_a = 7;
    kvx_new_element_init(&elements[1]);
    elements[1].corner_count = 3;
    elements[1].nodes = bad;
    parts.texture = "CUBE";
    parts.texture_length = 4;
    parts.nodes = corners;
    parts.node_count = 4;
    parts.elements = elements;
    parts.element_count = 2;
    /* Nodes run from 0 to 3, so node 9 is refused, and the message names both the element and the
       node. */
    EXPECT(kvx_model_build(&parts, &model, &error) == KVX_ERROR_FORMAT && model == NULL);
    EXPECT(strstr(error.message, "element 1 uses node 9") != NULL);
    /* Leaves the bad element out of the count, so that the next failure can come only from the
       node. */
    parts.element_count = 1;
    /* This is minus 2 to the 32nd, whose low 32 bits are all zero: cut to an integer of that width
       it would become 0 and pass as valid. */
    wide[1].y = -4294967296.0;
    parts.nodes = wide;
    EXPECT(kvx_model_build(&parts, &model, &error) == KVX_ERROR_FORMAT && model == NULL);
    EXPECT(strstr(error.message, "node 1: y = -4294967296") != NULL);
    parts.nodes = corners;
    EXPECT(kvx_model_build(&parts, &model, &error) == KVX_OK);
    EXPECT(kvx_model_header_of(model, &header, &error) == KVX_OK);
    EXPECT(strcmp(header.texture, "CUBE") == 0 && header.element_count == 1);
    EXPECT(header.root_element == 0);
    EXPECT(kvx_model_element(model, 0, &element, &error) == KVX_OK);
    /* The square lies in the plane z = 0, so its normal runs along z; which way it points is left
       open. */
    EXPECT(element.attr_a == 7 && element.corner_count == 4 && element.normal[2] != 0);

    /* Past 32 bits too: the value is checked, not wrapped into range. */
    EXPECT(kvx_model_set_node(model, 2, 100, 100, 40000, &error) == KVX_ERROR_FORMAT);
    EXPECT(kvx_model_set_node(model, 2, 4294967296.0, 100, 0, &error) == KVX_ERROR_FORMAT);
    EXPECT(strstr(error.message, "node 2: x = 4294967296") != NULL);
    /* Both refused edits must have left the node as it was, at x 100 and z 0. */
    EXPECT(kvx_model_node(model, 2, &node, &error) == KVX_OK && node.x == 100 && node.z == 0);
    /* Lifting one corner of the flat square by 5 takes the four off a common plane, and the
       element read next must already show it. */
    EXPECT(kvx_model_set_node(model, 2, 100, 100, 5, &error) == KVX_OK);
    EXPECT(kvx_model_node(model, 2, &node, &error) == KVX_OK && node.z == 5 && node.x == 100);
    EXPECT(kvx_model_element(model, 0, &element, &error) == KVX_OK && !element.coplanar);
    EXPECT(kvx_model_element_warning(model, 0, warning, sizeof warning, &error) == KVX_OK);
    /* 21 is the length of the text compared, so the vertex number after it is left open. */
    EXPECT(strncmp(warning, "not coplanar: vertex ", 21) == 0 &&
           strstr(warning, " from the plane") != NULL);
    EXPECT(kvx_model_element_warning(model, 0, warning, 4, &error) == KVX_ERROR_ARGUMENT);

    /* A node added: the table grows, the element and its bytes stay. */
    EXPECT(kvx_model_add_node(model, -7, 8, 32767, &added, &error) == KVX_OK && added == 4);
    EXPECT(kvx_model_node(model, 4, &node, &error) == KVX_OK);
    EXPECT(node.x == -7 && node.y == 8 && node.z == 32767 && node.extra == 0);
    EXPECT(kvx_model_node(model, 2, &node, &error) == KVX_OK && node.z == 5);
    EXPECT(kvx_model_element(model, 0, &element, &error) == KVX_OK && element.attr_a == 7);
    /* One below the smallest signed 16-bit value. The message speaks of node 5, the number it
       would have had, and the count below stays at 5. The output for the number may be NULL. */
    EXPECT(kvx_model_add_node(model, 0, 0, -32769, NULL, &error) == KVX_ERROR_FORMAT);
    EXPECT(strstr(error.message, "node 5: z = -32769") != NULL);
    EXPECT(kvx_model_header_of(model, &header, &error) == KVX_OK && header.node_count == 5);

    elements[1].nodes = triangle;
    EXPECT(kvx_model_add_element(model, &elements[1], &error) == KVX_OK);
    EXPECT(kvx_model_header_of(model, &header, &error) == KVX_OK && header.element_count == 2);
    EXPECT(kvx_model_copy(model, &copy, &error) == KVX_OK);
    /* Removing element 0 moves the triangle down into its place, so number 1 no longer exists and
       the three corners show which element is left. */
    EXPECT(kvx_model_remove_element(model, 0, &error) == KVX_OK);
    EXPECT(kvx_model_remove_element(model, 1, &error) == KVX_ERROR_ARGUMENT);
    EXPECT(kvx_model_element(model, 0, &element, &error) == KVX_OK && element.corner_count == 3);
    /* The copy kept both. */
    EXPECT(kvx_model_header_of(copy, &header, &error) == KVX_OK && header.element_count == 2);
    kvx_model_free(copy);
    kvx_model_free(model);
}

static void save_errors(void) {
    kvx_model* model = load("CUBE.KVX");
    const kvx_model* models[2];
    const char* paths[2];
    kvx_error errors[2];
    kvx_error error;
    EXPECT(kvx_model_save(model, scratch, 0, &error) == KVX_ERROR_SYSTEM);
    EXPECT(error.system_error == EISDIR);
    EXPECT(kvx_model_save(model, path_of(scratch, "no/such/folder.kvx"), 0, &error) ==
           KVX_ERROR_SYSTEM);
    EXPECT(error.system_error == ENOENT && strstr(error.message, "folder.kvx") != NULL);
    /* A batch writes what it can and tells each one. */
    models[0] = model;
    models[1] = model;
    paths[0] = path_of(scratch, "BATCH1.KVX");
    paths[1] = path_of(scratch, "missing/BATCH2.KVX");
    /* The result reports a failure although the first file was written, so the caller has to look
       at each entry of errors. */
    EXPECT(kvx_save_many(models, paths, 2, 0, errors) == KVX_ERROR_SYSTEM);
    EXPECT(errors[0].status == KVX_OK && errors[1].system_error == ENOENT);
    /* The same path twice: the first model is written and the second refused, as it would
       overwrite the first. */
    paths[1] = paths[0];
    EXPECT(kvx_save_many(models, paths, 2, 0, errors) == KVX_ERROR_REFUSED);
    EXPECT(errors[0].status == KVX_OK && strstr(errors[1].message, "also the output") != NULL);
    kvx_model_free(model);
}

/* Shared by both callbacks through the user pointer. steps holds the latest report, not a sum, and
   cancel_after is how many questions are answered with "go on". */
struct progress {
    int calls;
    uint64_t steps;
    int cancel_after;
    int cancels;
};

static void on_progress(void* user, uint64_t steps, double seconds) {
    struct progress* p = user;
    (void)seconds;
    ++p->calls;
    p->steps = steps;
}

static int on_cancel(void* user) {
    struct progress* p = user;
    /* Counts first and then compares: with cancel_after 5, calls one to five return 0 and the
       sixth returns 1. */
    return ++p->cancels > p->cancel_after;
}

static void long_search(const char* hard) {
    kvx_model* model = NULL;
    kvx_sequence_options options;
    kvx_sequence* sequence = NULL;
    kvx_sequence_summary summary;
    kvx_error error;
    struct progress seen = {0, 0, 5, 0};
    EXPECT(kvx_model_load_file(hard, &model, &error) == KVX_OK);
    kvx_sequence_options_init(&options);
    /* With pruning on, the search could end before the time limit or the cancelling came into
       play. */
    options.prune = 0;
    options.time_limit = 0.5;
    options.progress = on_progress;
    options.user = &seen;
    EXPECT(kvx_model_sequence(model, &options, &sequence, &error) == KVX_OK);
    EXPECT(kvx_sequence_summary_of(sequence, &summary, &error) == KVX_OK);
    /* Stopping at the limit is an outcome and not an error. The search may not stop early, and
       gets a second of slack for noticing the limit late. */
    EXPECT(summary.outcome == KVX_STOPPED && summary.seconds >= 0.5 && summary.seconds < 1.5);
    /* The last report comes before the search ends, so its steps cannot exceed the final count. */
    EXPECT(seen.calls >= 3 && seen.steps > 0 && seen.steps <= summary.steps);
    kvx_sequence_free(sequence);
    /* The limit is lifted so that the callback is what ends the search. cancels is still 0 here,
       because the first search ran without the cancel callback. */
    options.time_limit = 0;
    options.cancel = on_cancel;
    EXPECT(kvx_model_sequence(model, &options, &sequence, &error) == KVX_OK);
    EXPECT(kvx_sequence_summary_of(sequence, &summary, &error) == KVX_OK);
    /* Exactly six: the search stops at the first yes and does not ask again. */
    EXPECT(summary.outcome == KVX_CANCELLED && seen.cancels == 6);
    kvx_sequence_free(sequence);
    /* kvx_sequence_options_init had filled in a size that the two searches accepted; zero must be
       refused. */
    options.size = 0;
    EXPECT(kvx_model_sequence(model, &options, &sequence, &error) == KVX_ERROR_ARGUMENT);
    kvx_model_free(model);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: kvx_c_test SAMPLES_FOLDER SCRATCH_FOLDER [HARD_MODEL]\n");
        return 2;
    }
    samples = argv[1];
    scratch = argv[2];
    version();
    load_errors();
    read_and_sequence();
    no_sequence();
    float_texts();
    build_and_edit();
    save_errors();
    if (argc > 3) long_search(argv[3]);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    /* Says whether the long search ran, so that a pass without the hard model is not taken for a
       full one. */
    printf("kvx %s: every check passed%s\n", kvx_version(),
           argc > 3 ? ", the long search too" : "");
    return 0;
}
