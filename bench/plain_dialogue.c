/* The kvxseq dialogue written as a plain C program, the way a small tool
 * of the kind would be: stdio, one pass over the file, the relation table
 * in one block, and the search without memory. startup_cpu.sh measures
 * kvxseq's whole-run processor time on small models against it. It trusts
 * its input (the bench's models are well formed) and writes the output
 * file as the loaded bytes with the root and links replaced, which is what
 * re-encoding gives for such files. Built with PLAIN_DURABLE, it replaces
 * the file as a careful plain tool would: a temporary flushed, renamed
 * over it, the folder flushed (plain_dialogue_durable). */
#include <math.h>
#ifdef PLAIN_DURABLE
#include <fcntl.h>
#include <unistd.h>
#endif
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { FRONT, BACK, COPLANAR_SAME, COPLANAR_OPPOSITE, SPANNING };

typedef struct {
    float x, y, z;
} Vec;

/* An element whose plane was read from the file has fromFile set, count 0 and vertices NULL, so
   loops over its vertices do nothing. */
typedef struct {
    Vec normal;
    float distance;
    int fromFile;
    int count;
    Vec* vertices;
} Polygon;

typedef struct Node {
    int element;
    struct Node* front;
    struct Node* back;
} Node;

static unsigned char* image;
static long imageSize;
static int elementCount;
static Polygon* polygons;
static int* relations; /* [i * n + j]: polygon i against the plane of j */
/* Nesting level of Build, printed in the trace. Each return path of Build must undo its increment,
   or the later numbers are off. */
static int depth;

static int S16(const unsigned char* p) { return (int16_t)(p[0] | p[1] << 8); }
static unsigned U16(const unsigned char* p) { return (unsigned)(p[0] | p[1] << 8); }

/* Like the helpers below, it calculates in double and rounds each component to float. That
   rounding and the grouping of the sums decide the last bits, which can move a vertex across the
   threshold in Classify. */
static Vec Sub(Vec a, Vec b) {
    Vec r = {(float)((double)a.x - b.x), (float)((double)a.y - b.y), (float)((double)a.z - b.z)};
    return r;
}

/* A zero vector gives 1/0 = infinity, then 0 * infinity = NaN in each component; Classify has to
   cope with such planes. */
static Vec Normalised(Vec v) {
    const double length = sqrt(((double)v.x * v.x + (double)v.y * v.y) + (double)v.z * v.z);
    const float f = (float)(1.0 / length);
    Vec r = {(float)((double)v.x * f), (float)((double)v.y * f), (float)((double)v.z * f)};
    return r;
}

static Vec Cross(Vec a, Vec b) {
    Vec r = {(float)((double)a.y * b.z - (double)a.z * b.y),
             (float)((double)a.z * b.x - (double)a.x * b.z),
             (float)((double)a.x * b.y - (double)a.y * b.x)};
    return r;
}

static double Dot(Vec a, Vec b) {
    return ((double)a.z * b.z + (double)a.y * b.y) + (double)a.x * b.x;
}

/* Finds the tables by adding up sizes: a 22-byte header, insertCount - 1 records of 8 bytes, 12
   bytes per element for planes, 2 for the root, 2 link bytes per element, 8 bytes per node, then
   2-byte record offsets counted from the start of the image. With insertCount 1, 6 elements and 8
   nodes, the planes start at 22, the nodes at 22 + 72 + 2 + 12 = 108 and the offsets at 172. */
static void BuildPolygons(unsigned insertCount, unsigned nodeCount) {
    const unsigned char* planes = image + 22 + 8 * (insertCount - 1);
    const unsigned char* nodes = planes + 12 * elementCount + 2 + 2 * elementCount;
    const unsigned char* offsets = nodes + 8 * nodeCount;
    int e;
    /* The zeroing matters: count, fromFile and the parts of a normal not set below must read as 0. */
    polygons = calloc((size_t)elementCount + 1, sizeof(Polygon));
    for (e = 0; e < elementCount; ++e) {
        Polygon* g = &polygons[e];
        const unsigned char* r = image + U16(offsets + 2 * e);
        const unsigned char* indices;
        int k;
        if (r[0] == 0xFF) {
            const unsigned char* pl = planes + 12 * e;
            g->fromFile = 1;
            /* The file stores each triple in the order y, z, x, here and in the nodes. */
            g->normal.x = (float)S16(pl + 4);
            g->normal.y = (float)S16(pl);
            g->normal.z = (float)S16(pl + 2);
            /* The unsigned cast keeps the top byte's shift from overflowing int, and int32_t then
               restores the sign: FF FF FF FF reads as -1. */
            g->distance =
                (float)(int32_t)(pl[6] | pl[7] << 8 | pl[8] << 16 | (uint32_t)pl[9] << 24);
            continue;
        }
        switch (r[0]) {
            case 1:
                g->count = 2;
                indices = r + 1;
                break;
            case 2:
                g->count = 1;
                indices = r + 2;
                break;
            case 3:
                g->count = r[1];
                indices = r + 2;
                break;
            case 4:
                g->count = r[1];
                indices = r + 2;
                break;
            case 0:
            case 5:
            case 6:
                g->count = r[1];
                indices = r + 2;
                break;
            default:
                g->count = r[3];
                indices = r + 4;
                break;
        }
        g->vertices = malloc(sizeof(Vec) * (size_t)(g->count + 1));
        for (k = 0; k < g->count; ++k) {
            /* Vertex indices lie 1, 2 or 3 bytes apart by record type. Three vertices of type 4
               are read at r + 2, r + 4 and r + 6, three of type 7 at r + 4, r + 7 and r + 10. */
            const int stride = r[0] == 4 ? 2 : (r[0] <= 3 && r[0] >= 1) ? 1 : 3;
            const unsigned char* node = nodes + 8 * indices[k * stride];
            g->vertices[k].x = (float)S16(node + 4);
            g->vertices[k].y = (float)S16(node);
            g->vertices[k].z = (float)S16(node + 2);
        }
        /* The first three vertices alone fix the plane, and their order fixes its front. (0,0,5),
           (1,0,5), (0,1,5) give normal (0,0,-1) and distance 5, so the origin, at +5, is in front
           and (0,0,7), at -2, is behind. */
        if (g->count >= 3) {
            const Vec p = g->vertices[0], q = g->vertices[1], rr = g->vertices[2];
            const Vec a = Normalised(Sub(p, rr));
            const Vec b = Normalised(Sub(p, q));
            const Vec n = Normalised(Cross(a, b));
            g->normal = n;
            g->distance = (float)-(((double)n.x * rr.x + (double)n.y * rr.y) + (double)n.z * rr.z);
        } else {
            /* A point or a line has no plane of its own; it gets x = 0, the other fields being
               zero already. */
            g->normal.x = 1;
        }
    }
}

/* Tells where polygon i lies against the plane of j. An element with its plane from the file has
   no vertices to test and counts as FRONT of every plane, its own included. */
static int Classify(int i, int j) {
    const Polygon* a = &polygons[i];
    const Polygon* b = &polygons[j];
    int on = 0, back = 0, front = 0, k;
    if (a->fromFile) return FRONT;
    for (k = 0; k < a->count; ++k) {
        const Vec v = a->vertices[k];
        const double s =
            (((double)v.z * b->normal.z + (double)v.y * b->normal.y) + (double)b->normal.x * v.x) +
            b->distance;
        /* Negated so that NaN, for which each comparison is false, counts as on the plane. With a
           plain "less than", such a vertex would be counted nowhere and the polygon would end up
           SPANNING. */
        if (!(fabs(s) >= (double)0.00001f)) {
            ++on;
        } else if (s < 0) {
            ++back;
        } else if (s > 0) {
            ++front;
        }
    }
    /* Has to come before the next two tests: with all vertices on the plane, front + on also
       equals count, and the answer would be FRONT. */
    if (on == a->count) {
        return Dot(Normalised(b->normal), Normalised(a->normal)) > 0 ? COPLANAR_SAME
                                                                     : COPLANAR_OPPOSITE;
    }
    if (front == a->count || front + on == a->count) return FRONT;
    if (back == a->count || back + on == a->count) return BACK;
    return SPANNING;
}

/* Picks the member of list whose plane splits it most evenly and spans nobody, or -1 if none is
   left. The candidate counts itself too, normally as COPLANAR_SAME: with four others split 2 and 2
   its score is |2 - 3| = 1. A polygon that spans its own plane can therefore not be chosen, even
   alone. */
static int Choose(const int* list, int n, const int* excluded, int excludedCount) {
    int best = 1000000, choice = -1, c, m, x;
    for (c = 0; c < n; ++c) {
        int front = 0, back = 0, score, skip = 0;
        for (x = 0; x < excludedCount; ++x) skip |= excluded[x] == list[c];
        if (skip) continue;
        score = -1;
        for (m = 0; m < n; ++m) {
            const int r = relations[list[m] * elementCount + list[c]];
            if (r == SPANNING) {
                score = 1000000;
                break;
            }
            if (r == FRONT || r == COPLANAR_SAME) {
                ++front;
            } else {
                ++back;
            }
        }
        if (score < 0) score = abs(back - front);
        /* Strictly less, so the earlier list entry wins a tie, and a spanning candidate, whose
           score equals the starting best, never gets in. */
        if (score < best) {
            best = score;
            choice = list[c];
        }
    }
    return choice;
}

/* Returns 1 with the tree in *slot, or 0 with *slot NULL when no splitter works; an empty list
   succeeds with a NULL tree. It writes the trace as it goes: a single element that can be chosen
   prints "1.+ + + ", the first two plus signs for its empty sides and the last for itself. */
static int Build(Node** slot, const int* list, int n) {
    int* excluded;
    int* sides;
    int excludedCount = 0;
    ++depth;
    *slot = NULL;
    if (n == 0) {
        fputs("+ ", stdout);
        --depth;
        return 1;
    }
    excluded = malloc(sizeof(int) * (size_t)n);
    sides = malloc(sizeof(int) * (size_t)n);
    for (;;) {
        int s, m, frontCount = 0, backCount = 0;
        Node* front = NULL;
        Node* back = NULL;
        printf("%d.", depth);
        s = Choose(list, n, excluded, excludedCount);
        if (s < 0) {
            fputs("- ", stdout);
            free(excluded);
            free(sides);
            --depth;
            return 0;
        }
        /* Two passes put the front members first in sides and the back members right after them,
           both in list order, which Choose needs for its ties. Nobody spans s, so at most n - 1
           entries are used. */
        for (m = 0; m < n; ++m) {
            const int r = relations[list[m] * elementCount + s];
            if (list[m] == s) continue;
            if (r == FRONT || r == COPLANAR_SAME) sides[frontCount++] = list[m];
        }
        for (m = 0; m < n; ++m) {
            const int r = relations[list[m] * elementCount + s];
            if (list[m] == s) continue;
            if (r == BACK || r == COPLANAR_OPPOSITE) sides[frontCount + backCount++] = list[m];
        }
        /* The back is searched only once the front has succeeded; the trace depends on this order. */
        if (Build(&front, sides, frontCount) && Build(&back, sides + frontCount, backCount)) {
            Node* node = malloc(sizeof(Node));
            node->element = s;
            node->front = front;
            node->back = back;
            *slot = node;
            fputs("+ ", stdout);
            free(excluded);
            free(sides);
            --depth;
            return 1;
        }
        /* One side failed, so s is ruled out for this list only and the next choice is tried. Each
           pass adds a different member, so n slots suffice. */
        excluded[excludedCount++] = s;
    }
}

/* Writes two bytes per element, front child then back child, with 255 for none: element 3 owns
   bytes 6 and 7. It recurses into fronts and loops along backs. */
static void StoreLinks(const Node* node, unsigned char* links) {
    for (; node != NULL; node = node->back) {
        links[2 * node->element] = node->front ? (unsigned char)node->front->element : 255;
        links[2 * node->element + 1] = node->back ? (unsigned char)node->back->element : 255;
        StoreLinks(node->front, links);
    }
}

static void EndLine(void) {
    putchar('\n');
    fflush(stdout);
}

int main(void) {
    char name[13];
    int length = 0, c, i, j, *list;
    unsigned insertCount, nodeCount;
    char texture[15];
    FILE* f;
    Node* root = NULL;
    fputs("KVX Rendering Sequence Calculator", stdout);
    EndLine();
    fputs("Written by the kvxseq authors, December 2026", stdout);
    EndLine();
    EndLine();
    fputs("Enter KVX file: ", stdout);
    fflush(stdout);
    while (length < 12 && (c = getchar()) != EOF && c != '\n') name[length++] = (char)c;
    /* A name of exactly 12 characters, such as ABCDEFGH.KVX, ends the loop before its newline is
       read, so that is taken here. */
    if (length == 12 && (c = getchar()) != '\n' && c != EOF) ungetc(c, stdin);
    name[length] = 0;
    fputs("Loading...", stdout);
    f = fopen(name, "rb");
    if (f == NULL) {
        fputs("Unable to open KVX file!", stdout);
        return 0;
    }
    fseek(f, 0, SEEK_END);
    imageSize = ftell(f);
    fseek(f, 0, SEEK_SET);
    image = malloc((size_t)imageSize + 1);
    if (fread(image, 1, (size_t)imageSize, f) != (size_t)imageSize) imageSize = 0;
    fclose(f);
    fputs("Done", stdout);
    EndLine();
    EndLine();

    memcpy(texture, image + 2, 14);
    texture[14] = 0;
    insertCount = U16(image + 16);
    nodeCount = U16(image + 18);
    elementCount = (int)U16(image + 20);
    {
        const unsigned char* rootRecord = image + 22 + 8 * (insertCount - 1) + 12 * elementCount;
        fputs("- KVX INFORMATION -\n", stdout);
        printf("Texture      = %s", texture);
        EndLine();
        printf("Num Inserts  = %u", insertCount);
        EndLine();
        printf("Num Nodes    = %u", nodeCount);
        EndLine();
        printf("Num Elements = %d", elementCount);
        EndLine();
        printf("Root Element = %u", rootRecord[0]);
        EndLine();
        EndLine();
    }

    BuildPolygons(insertCount, nodeCount);
    /* Only a warning, at most one per element; the search runs regardless. The tolerance of 0.1 is
       far wider than the 0.00001 in Classify. */
    for (i = 0; i < elementCount; ++i) {
        const Polygon* g = &polygons[i];
        int k;
        for (k = 0; k < g->count; ++k) {
            const Vec v = g->vertices[k];
            const double s = (((double)g->normal.z * v.z + (double)g->normal.y * v.y) +
                              (double)g->normal.x * v.x) +
                             g->distance;
            if (fabs(s) > (double)0.1f) {
                printf("WARNING! Element %d is not coplanar!\n", i);
                fflush(stdout);
                break;
            }
        }
    }
    EndLine();
    /* Filled completely before the search, which only reads it; 255 elements make 65025 cells. The
       extra byte keeps the request above zero for an empty model. */
    relations = malloc(sizeof(int) * (size_t)elementCount * (size_t)elementCount + 1);
    for (j = 0; j < elementCount; ++j) {
        for (i = 0; i < elementCount; ++i) relations[i * elementCount + j] = Classify(i, j);
    }

    list = malloc(sizeof(int) * (size_t)elementCount + 1);
    for (i = 0; i < elementCount; ++i) list[i] = i;
    /* Failure leaves before any output file is opened, and the exit status is still 0: only the
       text tells. */
    if (!Build(&root, list, elementCount)) {
        fputs("FAILED", stdout);
        EndLine();
        return 0;
    }
    EndLine();
    fputs("SUCCESS.  Traversing tree...", stdout);
    EndLine();
    /* root is NULL only for a model without elements, whose root and link bytes then stay as
       loaded. */
    if (root != NULL) {
        unsigned char* rootRecord = image + 22 + 8 * (insertCount - 1) + 12 * elementCount;
        rootRecord[0] = (unsigned char)root->element;
        StoreLinks(root, rootRecord + 2);
    }
    fputs("Writing file...", stdout);
    EndLine();
#ifdef PLAIN_DURABLE
    {
        int fd = open(".OUTPUT.KVX.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            /* The data must reach the disk before the rename, or a crash could leave the final
               name on an incomplete file. If this fails, OUTPUT.KVX is left as it was. */
            int ok = write(fd, image, (size_t)imageSize) == (ssize_t)imageSize && fsync(fd) == 0;
            close(fd);
            if (ok && rename(".OUTPUT.KVX.tmp", "OUTPUT.KVX") == 0) {
                int dir = open(".", O_RDONLY | O_DIRECTORY);
                if (dir >= 0) {
                    /* Makes the rename itself last through a crash, since it is a change to the
                       folder. */
                    fsync(dir);
                    close(dir);
                }
            }
        }
    }
#else
    f = fopen("OUTPUT.KVX", "wb");
    if (f != NULL) {
        fwrite(image, 1, (size_t)imageSize, f);
        fclose(f);
    }
#endif
    return 0;
}
