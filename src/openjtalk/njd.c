/*
 * Keeps the word list, filled either from comma-separated text or from analyser output. Text goes
 * through a reader that hides whether bytes come from a string or a stream, is cut into fourteen
 * tokens per word and becomes a freshly allocated node. Analyser output goes to node constructors
 * that are handed the spare chain. Both routes end in NJD_push_node, which keeps head and tail in
 * step. NJD_refresh moves emptied nodes to spare and NJD_clear frees them, so NJD_initialize must
 * have set all three pointers first.
 */
#include "njd.h"

#include <stdlib.h>
#include <string.h>

#include "njd_parse_int.h"

/* Counts the terminator, so a token keeps at most 1023 bytes. */
#define NJD_TOKEN_SIZE 1024

void NJD_initialize(NJD* njd) {
  njd->head = NULL;
  njd->tail = NULL;
  njd->spare = NULL;
}

/* Characters of NJD_load's text, from a string or a stream. */
typedef struct {
  /* NULL selects the stream fp; otherwise fp is not read. */
  const char* str;
  size_t index;
  FILE* fp;
} NJDReader;

/* Gives the next byte without consuming it, and '\0' at the end of either source. The cast makes
   string bytes non-negative like those of getc, so bytes above 0x7F compare alike from both. */
static int reader_peek(NJDReader* reader) {
  int c;
  if (reader->str != NULL) return (unsigned char)reader->str[reader->index];
  c = getc(reader->fp);
  if (c == EOF) return '\0';
  ungetc(c, reader->fp);
  return c;
}

/* Stays on a string's terminator, so index cannot run past the text. */
static void reader_skip(NJDReader* reader) {
  if (reader->str != NULL) {
    if (reader->str[reader->index] != '\0') reader->index++;
  } else {
    (void)getc(reader->fp);
  }
}

/* A plain space is not counted, so it stays part of a token. */
static int is_line_space(int c) {
  return c == '\t' || c == '\n' || c == '\r';
}

/* Reads one token into buff (NJD_TOKEN_SIZE bytes; a longer token is cut).
   Tabs and line ends before the token are skipped; the token ends at the
   separator (consumed), a tab or line end, or the end of the text. */
static void read_token(NJDReader* reader, char separator, char* buff) {
  size_t length = 0;
  int c, cut = 0;
  while (is_line_space(reader_peek(reader))) reader_skip(reader);
  /* Goes on reading once buff is full: the rest of a long token must be consumed, or it would be
     taken for the next field. */
  for (;;) {
    c = reader_peek(reader);
    if (c == '\0' || is_line_space(c)) break;
    reader_skip(reader);
    if (c == separator) break;
    if (length < NJD_TOKEN_SIZE - 1) {
      buff[length++] = (char)c;
    } else if (cut == 0) {
      cut = c | 0x100; /* first byte that did not fit */
    }
  }
  /* A continuation byte (10xxxxxx) as the first one left out means a split UTF-8 character. With
     E3 81 stored at 1021 and 1022 and 82 left out, the loop drops 81, the next test drops E3, and
     length ends at 1021. */
  if (cut && (cut & 0xC0) == 0x80) {
    /* the cut fell inside a character: drop its first bytes too */
    while (length > 0 && ((unsigned char)buff[length - 1] & 0xC0) == 0x80) length--;
    if (length > 0 && (unsigned char)buff[length - 1] >= 0xC0) length--;
  }
  buff[length] = '\0';
}

static void load_from_reader(NJD* njd, NJDReader* reader) {
  char string[NJD_TOKEN_SIZE];
  char pos[NJD_TOKEN_SIZE];
  char pos_group1[NJD_TOKEN_SIZE];
  char pos_group2[NJD_TOKEN_SIZE];
  char pos_group3[NJD_TOKEN_SIZE];
  char ctype[NJD_TOKEN_SIZE];
  char cform[NJD_TOKEN_SIZE];
  char orig[NJD_TOKEN_SIZE];
  char read[NJD_TOKEN_SIZE];
  char pron[NJD_TOKEN_SIZE];
  char acc[NJD_TOKEN_SIZE];
  char mora_size[NJD_TOKEN_SIZE];
  char chain_rule[NJD_TOKEN_SIZE];
  char chain_flag[NJD_TOKEN_SIZE];
  NJDNode* node;

  for (;;) {
    read_token(reader, ',', string);
    read_token(reader, ',', pos);
    read_token(reader, ',', pos_group1);
    read_token(reader, ',', pos_group2);
    read_token(reader, ',', pos_group3);
    read_token(reader, ',', ctype);
    read_token(reader, ',', cform);
    read_token(reader, ',', orig);
    read_token(reader, ',', read);
    read_token(reader, ',', pron);
    /* Accent and mora count share one comma field: "1/3" gives acc "1" and mora_size "3". */
    read_token(reader, '/', acc);
    read_token(reader, ',', mora_size);
    read_token(reader, ',', chain_rule);
    read_token(reader, ',', chain_flag);
    /* Past the end of the text every token is empty, which ends the loop here. An empty required
       field stops loading too; nodes already pushed stay. The string, orig, read, pron and
       chain_rule texts may be empty. */
    if (pos[0] == '\0' || pos_group1[0] == '\0' || pos_group2[0] == '\0' || pos_group3[0] == '\0' ||
        ctype[0] == '\0' || cform[0] == '\0' || acc[0] == '\0' || mora_size[0] == '\0' ||
        chain_flag[0] == '\0') {
      return;
    }
    node = (NJDNode*)malloc(sizeof(NJDNode));
    if (node == NULL) return;
    NJDNode_initialize(node);
    NJDNode_set_string(node, string);
    NJDNode_set_pos(node, pos);
    NJDNode_set_pos_group1(node, pos_group1);
    NJDNode_set_pos_group2(node, pos_group2);
    NJDNode_set_pos_group3(node, pos_group3);
    NJDNode_set_ctype(node, ctype);
    NJDNode_set_cform(node, cform);
    NJDNode_set_orig(node, orig);
    NJDNode_set_read(node, read);
    NJDNode_set_pron(node, pron);
    NJDNode_set_acc(node, njd_parse_int(acc));
    NJDNode_set_mora_size(node, njd_parse_int(mora_size));
    NJDNode_set_chain_rule(node, chain_rule);
    NJDNode_set_chain_flag(node, njd_parse_int(chain_flag));
    NJD_push_node(njd, node);
  }
}

/* Appends to what the list already holds. */
void NJD_load(NJD* njd, const char* str) {
  NJDReader reader;
  if (str == NULL || str[0] == '\0') {
    fprintf(stderr, "WARNING: NJD_load() in njd: Input string should not be empty.\n");
    return;
  }
  reader.str = str;
  reader.index = 0;
  reader.fp = NULL;
  load_from_reader(njd, &reader);
}

void NJD_load_from_fp(NJD* njd, FILE* fp) {
  NJDReader reader;
  if (fp == NULL) {
    fprintf(stderr, "WARNING: NJD_load_from_fp() in njd: File pointer should not be null.\n");
    return;
  }
  reader.str = NULL;
  reader.index = 0;
  reader.fp = fp;
  load_from_reader(njd, &reader);
}

int NJD_get_size(const NJD* njd) {
  int size = 0;
  const NJDNode* node;
  for (node = njd->head; node != NULL; node = node->next) size++;
  return size;
}

/* The node may head a chain, so tail is found by walking to its end. Only the first node's prev is
   set here; links inside the chain must already be right. */
void NJD_push_node(NJD* njd, NJDNode* node) {
  if (node == NULL) return;
  if (njd->head == NULL) {
    njd->head = node;
    node->prev = NULL;
  } else {
    njd->tail->next = node;
    node->prev = njd->tail;
  }
  while (node->next != NULL) node = node->next;
  njd->tail = node;
}

/* The node must belong to this list, as a missing neighbour makes head or tail move. Removing the
   sole node leaves both NULL. */
NJDNode* NJD_remove_node(NJD* njd, NJDNode* node) {
  NJDNode* next = node->next;
  if (node->prev != NULL) {
    node->prev->next = next;
  } else {
    njd->head = next;
  }
  if (next != NULL) {
    next->prev = node->prev;
  } else {
    njd->tail = node->prev;
  }
  NJDNode_clear(node);
  free(node);
  return next;
}

void NJD_remove_silent_node(NJD* njd) {
  NJDNode* node = njd->head;
  while (node != NULL) {
    const char* pron = NJDNode_get_pron(node);
    if (pron[0] == '*' && pron[1] == '\0') {
      /* The node is freed by this call, so the walk continues from the returned successor. */
      node = NJD_remove_node(njd, node);
    } else {
      node = node->next;
    }
  }
}

void NJD_print(const NJD* njd) {
  NJD_fprint(njd, stdout);
}

void NJD_fprint(const NJD* njd, FILE* fp) {
  const NJDNode* node;
  for (node = njd->head; node != NULL; node = node->next) NJDNode_fprint(node, fp);
}

int NJD_sprint(const NJD* njd, char* buff, size_t size, const char* split_code) {
  const NJDNode* node;
  if (buff == NULL || size == 0) return 0;
  buff[0] = '\0';
  for (node = njd->head; node != NULL; node = node->next) {
    if (!NJDNode_sprint(node, buff, size, split_code)) return 0;
  }
  return 1;
}

/* Spare nodes are chained through next alone, latest first. */
void NJD_refresh(NJD* njd) {
  NJDNode* node = njd->head;
  while (node != NULL) {
    NJDNode* next = node->next;
    NJDNode_clear(node);
    /* Only nodes with at least NJD_NODE_ROOM are worth keeping; room is read after NJDNode_clear,
       which must therefore leave it intact. */
    if (node->room >= NJD_NODE_ROOM) {
      node->next = njd->spare;
      njd->spare = node;
    } else {
      free(node);
    }
    node = next;
  }
  njd->head = NULL;
  njd->tail = NULL;
}

static void free_nodes(NJDNode* node) {
  while (node != NULL) {
    NJDNode* next = node->next;
    NJDNode_clear(node);
    free(node);
    node = next;
  }
}

/* Resetting the pointers leaves an empty list that can be filled or cleared again. */
void NJD_clear(NJD* njd) {
  free_nodes(njd->head);
  free_nodes(njd->spare);
  njd->head = NULL;
  njd->tail = NULL;
  njd->spare = NULL;
}

void mecab2njd(NJD* njd, char** feature, int size) {
  int i;
  if (feature == NULL) return;
  for (i = 0; i < size; i++) {
    NJDNode* node = NJDNode_create_loaded_reusing(&njd->spare, feature[i]);
    /* When memory runs out, the words pushed so far remain and the rest are dropped without a
       report. */
    if (node == NULL) return;
    NJD_push_node(njd, node);
  }
}

int NJD_push_morpheme(NJD* njd, const char* surface, size_t surface_length, const char* feature) {
  /* Passing the address of spare lets the constructor unlink the nodes it reuses. */
  NJDNode* node =
      NJDNode_create_from_morpheme_reusing(&njd->spare, surface, surface_length, feature);
  if (node == NULL) return 0;
  NJD_push_node(njd, node);
  return 1;
}
