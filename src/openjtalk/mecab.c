#include "mecab.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend_text.h"
#include "mecab_library.h"

int Mecab_initialize(Mecab* m) {
  m->feature = NULL;
  m->size = 0;
  m->block = NULL;
  m->block_size = 0;
  m->model = NULL;
  m->tagger = NULL;
  m->lattice = NULL;
  MecabDictionaryView_initialize(&m->view);
  return 1;
}

int Mecab_load(Mecab* m, const char* dicdir) {
  return Mecab_load_with_userdic(m, dicdir, NULL);
}

static mecab_model_t* new_model(const char* dicdir, const char* rcfile, const char* userdic) {
  const char* args[7];
  char* argv[7];
  int argc = 0, i, ok = 1;
  mecab_model_t* model = NULL;

  args[argc++] = "mecab";
  args[argc++] = "-d";
  args[argc++] = dicdir;
  args[argc++] = "-r";
  args[argc++] = rcfile;
  if (userdic != NULL) {
    args[argc++] = "-u";
    args[argc++] = userdic;
  }
  for (i = 0; i < argc; i++) {
    argv[i] = frontend_copy_text(args[i]);
    if (argv[i] == NULL) ok = 0;
  }
  if (ok) model = mecab_model_new(argc, argv);
  for (i = 0; i < argc; i++) free(argv[i]);
  return model;
}

/* MeCab leaks memory when it cannot open a user dictionary, so an unreadable
   one is refused before MeCab sees it. */
static int is_readable(const char* path) {
  FILE* fp = fopen(path, "rb");
  if (fp == NULL) return 0;
  fclose(fp);
  return 1;
}

/* Drops the analyser objects, the last result and its block; the view stays. */
static void unload(Mecab* m) {
  Mecab_refresh(m);
  free(m->block);
  m->block = NULL;
  m->block_size = 0;
  if (m->lattice != NULL) {
    mecab_lattice_destroy(m->lattice);
    m->lattice = NULL;
  }
  if (m->tagger != NULL) {
    mecab_destroy(m->tagger);
    m->tagger = NULL;
  }
  if (m->model != NULL) {
    mecab_model_destroy(m->model);
    m->model = NULL;
  }
}

int Mecab_load_with_userdic(Mecab* m, const char* dicdir, const char* userdic) {
  const char* function = userdic != NULL ? "Mecab_load_with_userdic" : "Mecab_load";
  if (m == NULL || dicdir == NULL || dicdir[0] == '\0') return 0;

  unload(m);

  if (userdic == NULL || is_readable(userdic)) {
    /* A view is built once and serves every later load of the same directory. */
    int built = 0;
    if (!MecabDictionaryView_is_of(&m->view, dicdir)) {
      built = MecabDictionaryView_open(&m->view, dicdir);
    }
    if (MecabDictionaryView_is_of(&m->view, dicdir)) {
      mecab_model_t* model = new_model(m->view.dicdir, m->view.rcfile, userdic);
      if (model != NULL) {
        mecab_t* tagger = mecab_model_new_tagger(model);
        if (tagger != NULL) {
          mecab_lattice_t* lattice = mecab_model_new_lattice(model);
          if (lattice != NULL) {
            m->model = model;
            m->tagger = tagger;
            m->lattice = lattice;
            return 1;
          }
          mecab_destroy(tagger);
        }
        mecab_model_destroy(model);
      }
      if (built) MecabDictionaryView_clear(&m->view);
    }
  }

  if (m->view.problem != NULL) {
    fprintf(stderr, "ERROR: %s() in mecab: Cannot load %s: %s.\n", function, dicdir,
            m->view.problem);
  } else if (userdic != NULL) {
    fprintf(stderr, "ERROR: Mecab_load_with_userdic() in mecab: Cannot open %s or %s.\n", dicdir,
            userdic);
  } else {
    fprintf(stderr, "ERROR: Mecab_load() in mecab: Cannot open %s.\n", dicdir);
  }
  return 0;
}

static int is_morpheme(const mecab_node_t* node) {
  return node->stat != MECAB_BOS_NODE && node->stat != MECAB_EOS_NODE;
}

/* Makes the block hold at least size bytes, keeping its first used bytes and
   moving the first count feature pointers along. Returns 0 when memory runs out. */
static int grow_block(Mecab* m, size_t size, size_t used, int count) {
  char* block;
  char* old = (char*)m->block;
  int i;
  if (size <= m->block_size) return 1;
  if (size < 2 * m->block_size) size = 2 * m->block_size;
  block = (char*)malloc(size);
  if (block == NULL) return 0;
  if (used > 0) {
    char** from = (char**)m->block;
    char** to = (char**)(void*)block;
    memcpy(block, old, used);
    for (i = 0; i < count; i++) to[i] = block + (from[i] - old);
  }
  free(old);
  m->block = block;
  m->block_size = size;
  return 1;
}

/* Starts loading a feature text, which usually lies in dictionary memory not
   yet in cache, so the loads of all morphemes overlap. */
static void prefetch_feature(const char* feature) {
#if defined(__GNUC__)
  if (feature != NULL) {
    __builtin_prefetch(feature, 0, 0);
    __builtin_prefetch(feature + 64, 0, 0);
  }
#else
  (void)feature;
#endif
}

/* Drops the last result and parses str into the lattice. Returns 1, or 0
   (the lattice cleared) on failure. */
static int parse(Mecab* m, const char* str) {
  if (m == NULL || m->model == NULL || m->tagger == NULL || m->lattice == NULL || str == NULL)
    return 0;
  if (m->size > 0 || m->feature != NULL) Mecab_refresh(m);
  mecab_lattice_set_sentence(m->lattice, str);
  if (mecab_parse_lattice(m->tagger, m->lattice) == 0) {
    mecab_lattice_clear(m->lattice);
    return 0;
  }
  return 1;
}

/* A guess at the bytes a morpheme's feature takes, for the first block. */
#define MECAB_FEATURE_GUESS 96

int Mecab_analysis(Mecab* m, const char* str) {
  const mecab_node_t* node;
  int count = 0, index = 0;
  size_t used, surfaces = 0;

  if (!parse(m, str)) return 0;

  /* The array, then "surface,feature" per morpheme; the block grows when the
     features take more than guessed. */
  for (node = mecab_lattice_get_bos_node(m->lattice); node != NULL; node = node->next) {
    if (!is_morpheme(node)) continue;
    count++;
    surfaces += node->length;
    prefetch_feature(node->feature);
  }
  if (count == 0) {
    mecab_lattice_clear(m->lattice);
    return 1;
  }

  used = sizeof(char*) * (size_t)count;
  if (!grow_block(m, used + surfaces + (size_t)count * MECAB_FEATURE_GUESS, 0, 0)) {
    mecab_lattice_clear(m->lattice);
    return 0;
  }
  for (node = mecab_lattice_get_bos_node(m->lattice); node != NULL; node = node->next) {
    size_t surface_length, feature_length, size;
    char* text;
    if (!is_morpheme(node)) continue;
    surface_length = node->length;
    feature_length = node->feature != NULL ? strlen(node->feature) : 0;
    size = surface_length + 1 + feature_length + 1;
    if (used + size > m->block_size && !grow_block(m, used + size, used, index)) {
      mecab_lattice_clear(m->lattice);
      return 0;
    }
    text = (char*)m->block + used;
    memcpy(text, node->surface, surface_length);
    text[surface_length] = ',';
    if (feature_length > 0) memcpy(text + surface_length + 1, node->feature, feature_length);
    text[surface_length + 1 + feature_length] = '\0';
    ((char**)m->block)[index++] = text;
    used += size;
  }
  m->feature = (char**)m->block;
  m->size = count;
  mecab_lattice_clear(m->lattice);
  return 1;
}

int Mecab_analysis_to_njd(Mecab* m, const char* str, NJD* njd, int* size) {
  const mecab_node_t* node;
  int count = 0;
  if (size != NULL) *size = 0;
  if (njd == NULL || !parse(m, str)) return 0;
  for (node = mecab_lattice_get_bos_node(m->lattice); node != NULL; node = node->next) {
    if (!is_morpheme(node)) continue;
    count++;
    prefetch_feature(node->feature);
  }
  for (node = mecab_lattice_get_bos_node(m->lattice); node != NULL; node = node->next) {
    if (!is_morpheme(node)) continue;
    /* out of memory: the list ends here, as mecab2njd's does */
    if (!NJD_push_morpheme(njd, node->surface, node->length, node->feature)) break;
  }
  mecab_lattice_clear(m->lattice);
  if (size != NULL) *size = count;
  return 1;
}

int Mecab_print(Mecab* m) {
  int i;
  for (i = 0; i < m->size; i++) printf("%s\n", m->feature[i]);
  return 1;
}

int Mecab_get_size(Mecab* m) {
  return m->size;
}

char** Mecab_get_feature(Mecab* m) {
  return m->feature;
}

int Mecab_refresh(Mecab* m) {
  m->feature = NULL; /* the block stays for the next analysis */
  m->size = 0;
  return 1;
}

int Mecab_unload(Mecab* m) {
  unload(m);
  return 1;
}

int Mecab_clear(Mecab* m) {
  unload(m);
  MecabDictionaryView_clear(&m->view);
  return 1;
}
