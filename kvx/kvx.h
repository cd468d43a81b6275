/* kvx: the KVX model library as a plain C interface, for every language
 * that can call C (Python through ctypes, C#, Rust, Lua).
 *
 * Handles are opaque and freed by their own kvx_*_free call; memory the
 * library hands out (kvx_model_to_bytes) is freed with kvx_free. Every
 * call that can fail returns a kvx_status and, when error is not NULL,
 * fills it in: KVX_OK leaves it cleared. No call prints, keeps global
 * state, or lets an exception out. Strings are UTF-8, NUL-terminated.
 * A handle may be used by one thread at a time; different handles by
 * different threads at once. */
#ifndef KVX_KVX_H
#define KVX_KVX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results and errors ---- */

typedef enum kvx_status {
    KVX_OK = 0,
    KVX_ERROR_ARGUMENT = 1, /* a NULL handle, an index out of range, a value out of its range */
    KVX_ERROR_MEMORY = 2,   /* memory ran out; nothing was changed */
    KVX_ERROR_SYSTEM = 3,   /* the system refused (system_error holds errno) */
    KVX_ERROR_FORMAT = 4,   /* bytes that are no model, or a model that cannot be written */
    KVX_ERROR_REFUSED = 5,  /* a write the rules refuse (a folder, a read-only file, an input) */
    KVX_ERROR_INTERNAL = 6  /* a fault of the library itself */
} kvx_status;

#define KVX_MESSAGE_SIZE 512

typedef struct kvx_error {
    int status;       /* a kvx_status */
    int system_error; /* the errno of a system failure or refusal, 0 for none */
    /* KVX_ERROR_FORMAT from loading: the byte the fault was found at; else -1. */
    int64_t offset;
    char message[KVX_MESSAGE_SIZE]; /* one sentence, "" for KVX_OK */
} kvx_error;

/* ---- Version ---- */

/* The library's version, e.g. "1.1.0", and as major * 10000 + minor * 100 + patch. */
const char* kvx_version(void);
unsigned kvx_version_number(void);

/* ---- Models ---- */

typedef struct kvx_model kvx_model;

/* Loads a model from a file or from bytes (copied). A file that cannot be
 * read gives KVX_ERROR_SYSTEM with its errno (ENOENT, EISDIR, EACCES...);
 * bytes that are no model KVX_ERROR_FORMAT with the offset. */
int kvx_model_load_file(const char* path, kvx_model** model, kvx_error* error);
int kvx_model_load_bytes(const uint8_t* bytes, size_t size, kvx_model** model, kvx_error* error);
int kvx_model_copy(const kvx_model* model, kvx_model** copy, kvx_error* error);
void kvx_model_free(kvx_model* model);

/* The model's file as it is to be written (kvxseq's bytes once a sequence
 * is stored), in memory freed with kvx_free. */
int kvx_model_to_bytes(const kvx_model* model, uint8_t** bytes, size_t* size, kvx_error* error);
void kvx_free(void* memory);

typedef struct kvx_model_header {
    unsigned header_word;
    char texture[15];      /* the texture name up to its first zero byte */
    size_t texture_length; /* its bytes (it may hold bytes that are no UTF-8) */
    size_t insert_records; /* the insert table's records: the insert count less one */
    size_t node_count;
    size_t element_count;
    unsigned root_element; /* as stored; 255 names none */
    unsigned root_byte;    /* the root record's second byte */
} kvx_model_header;

int kvx_model_header_of(const kvx_model* model, kvx_model_header* header, kvx_error* error);
/* One insert record's eight bytes. */
int kvx_model_insert(const kvx_model* model, size_t index, uint8_t record[8], kvx_error* error);

typedef struct kvx_node {
    int32_t x, y, z; /* as stored: the file keeps them as y, z, x */
    uint32_t extra;  /* the record's fourth word */
} kvx_node;

int kvx_model_node(const kvx_model* model, size_t index, kvx_node* node, kvx_error* error);

/* The record forms, as the file has them. */
typedef enum kvx_form {
    KVX_FORM_TWO_NODE = 0,
    KVX_FORM_ONE_NODE = 1,
    KVX_FORM_NODE_LIST = 2,
    KVX_FORM_NODE_PAIRS = 3,
    KVX_FORM_NODE_TRIPLES = 4,
    KVX_FORM_PREFIXED = 5
} kvx_form;

#define KVX_MAX_CORNERS 255

typedef struct kvx_plane_record {
    int32_t normal_x, normal_y, normal_z; /* the stored plane record as it lies in the file */
    int32_t distance;
    uint32_t extra;
} kvx_plane_record;

/* What is known of one element: its record, its stored plane, the plane
 * computed from its corners, and the facts kvx info reports. */
typedef struct kvx_element {
    int form;              /* a kvx_form */
    const char* form_name; /* kvx info's name for it, e.g. "node list", "plane only"; static */
    unsigned type;
    unsigned prefix[2]; /* for KVX_FORM_PREFIXED */
    int plane_only;     /* its geometry is its stored plane: no corners */
    size_t corner_count;
    unsigned attribute_count; /* how many of attr_a, attr_b its form holds (0 to 2) */
    unsigned attr_a, attr_b;
    unsigned corner_bytes; /* per corner: the node, then second and third bytes (1 to 3) */
    size_t sub_records;    /* sub-element records in its entry */
    kvx_plane_record stored_plane;
    float normal[3]; /* x, y, z of the plane the sequence uses */
    float distance;
    int coplanar;         /* every corner within the tolerance of that plane */
    int off_plane_vertex; /* the first corner off it, -1 when none */
    double off_plane_distance;
} kvx_element;

int kvx_model_element(const kvx_model* model, size_t index, kvx_element* element, kvx_error* error);
/* The element's corners: node indices, and where its form has them the
 * second and third bytes of each (NULL to skip one); each array holds at
 * least corner_count entries (KVX_MAX_CORNERS suffices). */
int kvx_model_element_corners(const kvx_model* model, size_t index, uint8_t* nodes,
                              uint8_t* second_bytes, uint8_t* third_bytes, kvx_error* error);

/* What kvx info warns of the element, in its words ("not coplanar: vertex 2
 * is 0.5 from the plane"), "" for nothing; text holds size bytes
 * (KVX_MESSAGE_SIZE suffices). */
int kvx_model_element_warning(const kvx_model* model, size_t index, char* text, size_t size,
                              kvx_error* error);

/* A float as kvx writes it, in text and in JSON: the shortest text that
 * reads back as the same float, "0" for either zero; text holds size bytes
 * (32 suffice). */
int kvx_float_text(float value, char* text, size_t size, kvx_error* error);

/* The stored sequence: one front and back link per element, 255 for none. */
int kvx_model_link(const kvx_model* model, size_t element, unsigned* front, unsigned* back,
                   kvx_error* error);

/* ---- Checking and drawing ---- */

typedef struct kvx_check {
    int valid;
    int fault;                      /* 0 when valid; else which rule the stored sequence breaks */
    int element;                    /* the element at fault, -1 for none */
    size_t reached;                 /* elements reached from the root */
    int depth;                      /* of the tree walked */
    char message[KVX_MESSAGE_SIZE]; /* "" when valid, else the fault in one sentence */
} kvx_check;

/* Whether the stored root and links describe a partition tree of all the
 * elements. A model of more than 255 elements gives KVX_ERROR_FORMAT. */
int kvx_model_check(const kvx_model* model, kvx_check* check, kvx_error* error);

/* The elements in the order a painter's-algorithm renderer draws them from
 * the eye, by the stored sequence: elements holds element_count entries,
 * *count says how many the walk reached. problem (problem_size bytes, may
 * be NULL) receives "" or what stopped the walk. */
int kvx_model_painter_order(const kvx_model* model, double eye_x, double eye_y, double eye_z,
                            int32_t* elements, size_t* count, char* problem, size_t problem_size,
                            kvx_error* error);

/* ---- Editing: every byte not changed is kept ---- */

/* Moves a node. Coordinates are taken as doubles so that a caller's
 * integer width cannot wrap them: any that is not a whole number from
 * -32768 to 32767 gives KVX_ERROR_FORMAT, naming the node and the value. */
int kvx_model_set_node(kvx_model* model, size_t index, double x, double y, double z,
                       kvx_error* error);
/* Appends a node (fourth word 0) to the node table, as kvx_model_set_node
 * checks it; *index (may be NULL) receives its number. */
int kvx_model_add_node(kvx_model* model, double x, double y, double z, size_t* index,
                       kvx_error* error);

/* An element to add or build. Its form follows from type and prefix as in a
 * file: a type of 0 to 6 without prefix (3: a node list, the usual polygon),
 * a prefix whose first byte is 7 to 254, or the type 255 without prefix for
 * a plane-only element. second_bytes and third_bytes may be NULL (zeros). */
typedef struct kvx_new_element {
    unsigned type;
    unsigned prefix[2];
    size_t corner_count;
    const uint8_t* nodes;
    const uint8_t* second_bytes;
    const uint8_t* third_bytes;
    unsigned attr_a, attr_b;
    kvx_plane_record stored_plane;
} kvx_new_element;

/* Sets *element to a node-list polygon over no corners, all else zero. */
void kvx_new_element_init(kvx_new_element* element);

/* Appends an element, its links 255 (none). */
int kvx_model_add_element(kvx_model* model, const kvx_new_element* element, kvx_error* error);
/* Removes one; links that named later elements are renumbered, those
 * that named it become 255. */
int kvx_model_remove_element(kvx_model* model, size_t index, kvx_error* error);

/* A node to build a model with: whole numbers, as doubles for the reason
 * kvx_model_set_node gives; x, y, z from -32768 to 32767, extra (the
 * record's fourth word) from 0 to 65535. */
typedef struct kvx_new_node {
    double x, y, z;
    double extra;
} kvx_new_node;

/* A model that never was a file: header word 0, no inserts, root 0 and no
 * links unless said otherwise. nodes holds node_count nodes; texture may
 * be NULL. A part that cannot be written is refused, naming its node or
 * element. */
typedef struct kvx_new_model {
    unsigned header_word;
    const char* texture; /* at most 14 bytes */
    size_t texture_length;
    const uint8_t* inserts; /* insert_records records of 8 bytes */
    size_t insert_records;
    const kvx_new_node* nodes;
    size_t node_count;
    const kvx_new_element* elements;
    size_t element_count;
} kvx_new_model;

int kvx_model_build(const kvx_new_model* parts, kvx_model** model, kvx_error* error);

/* ---- Sequencing ---- */

/* Asked while searching, at most every 20 ms, when the search looks up
 * (each 4096 of its steps: about every 0.4 ms on the tests' hard model of
 * 64 elements): nonzero stops it. */
typedef int (*kvx_cancel_callback)(void* user);
/* Told how far the search has got, at most every 100 ms. */
typedef void (*kvx_progress_callback)(void* user, uint64_t steps, double seconds);

typedef struct kvx_sequence_options {
    size_t size;          /* sizeof(kvx_sequence_options), set by kvx_sequence_options_init */
    double time_limit;    /* seconds for the tree and the core together; 0: none */
    uint64_t max_steps;   /* 0: none */
    size_t memory_budget; /* bytes the search may remember with */
    int find_core;        /* when there is no sequence, find the unorderable core */
    /* Fail at once the sub-lists that provably have no tree: the same tree,
     * sooner (on by default; off, the search is kvxseq's step for step). */
    int prune;
    kvx_cancel_callback cancel;
    kvx_progress_callback progress;
    void* user; /* handed to both callbacks */
} kvx_sequence_options;

void kvx_sequence_options_init(kvx_sequence_options* options);

typedef enum kvx_outcome {
    KVX_FOUND = 0,            /* the tree, links and depth hold the sequence */
    KVX_NO_SEQUENCE = 1,      /* no order exists; see the core */
    KVX_STOPPED = 2,          /* the time limit or max_steps ended the search first */
    KVX_CANCELLED = 3,        /* the cancel callback ended it */
    KVX_TOO_MANY_ELEMENTS = 4 /* more than 255 elements: no links can name them */
} kvx_outcome;

typedef struct kvx_sequence kvx_sequence;

/* Searches as kvxseq does (the same tree); the model is not changed. */
int kvx_model_sequence(const kvx_model* model, const kvx_sequence_options* options,
                       kvx_sequence** sequence, kvx_error* error);
void kvx_sequence_free(kvx_sequence* sequence);

typedef struct kvx_sequence_summary {
    int outcome; /* a kvx_outcome */
    size_t element_count;
    int depth;             /* of the tree, in nodes */
    unsigned root_element; /* 255 for none */
    size_t tree_nodes;
    int32_t tree_root; /* index of the root node, -1 for none */
    uint64_t steps;
    double seconds;
    size_t core_size;                /* members of the unorderable core, 0 for none */
    int core_reduced;                /* removing any one member makes the rest orderable */
    char sentence[KVX_MESSAGE_SIZE]; /* why there is no sequence, or "" */
} kvx_sequence_summary;

int kvx_sequence_summary_of(const kvx_sequence* sequence, kvx_sequence_summary* summary,
                            kvx_error* error);
/* The links the sequence stores for an element, 255 for none. */
int kvx_sequence_link(const kvx_sequence* sequence, size_t element, unsigned* front, unsigned* back,
                      kvx_error* error);
/* A node of the tree: its element and the indices of its front and back children (-1 for none). */
int kvx_sequence_tree_node(const kvx_sequence* sequence, size_t index, int32_t* element,
                           int32_t* front, int32_t* back, kvx_error* error);
/* A member of the core, and the member whose plane cuts it (-1 for none). */
int kvx_sequence_core_member(const kvx_sequence* sequence, size_t index, int32_t* element,
                             int32_t* cut_by, kvx_error* error);

/* Makes the model carry the sequence (KVX_FOUND, for a model of its elements). */
int kvx_model_store(kvx_model* model, const kvx_sequence* sequence, kvx_error* error);

/* ---- Writing: whole or not at all, flushed to disk ---- */

#define KVX_SAVE_FORCE 1 /* replace a read-only file */

/* Writes the model's file as kvx does: to a temporary file beside it, made
 * durable, then put in place. */
int kvx_model_save(const kvx_model* model, const char* path, unsigned flags, kvx_error* error);
/* Many at once, as kvx sequence -d: all made durable together, then each put
 * in place. errors holds count entries (or is NULL); the answer is KVX_OK
 * when every one was written, else the status of the first that was not. */
int kvx_save_many(const kvx_model* const* models, const char* const* paths, size_t count,
                  unsigned flags, kvx_error* errors);

#ifdef __cplusplus
}
#endif

#endif
