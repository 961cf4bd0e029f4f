#define _POSIX_C_SOURCE 200809L
#define _XOPEN_SOURCE 700

#include "mecab_dictionary_view.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend_text.h"

/* Settings MeCab needs from a dicrc: bos-feature to analyse, cost-factor to
   compile user dictionaries against the dictionary. */
static const char kGeneratedDicrc[] =
    "cost-factor = 800\n"
    "bos-feature = BOS/EOS,*,*,*,*,*,*,*,*\n"
    "config-charset = UTF-8\n";

static char* join_path(const char* dir, const char* name) {
  size_t dir_length = strlen(dir), name_length = strlen(name);
  char* path = (char*)malloc(dir_length + 1 + name_length + 1);
  if (path == NULL) return NULL;
  memcpy(path, dir, dir_length);
  path[dir_length] = '/';
  memcpy(path + dir_length + 1, name, name_length + 1);
  return path;
}

static int write_file(const char* path, const char* text) {
  FILE* fp = fopen(path, "wx");
  int ok;
  if (fp == NULL) return 0;
  ok = fputs(text, fp) >= 0;
  ok = fclose(fp) == 0 && ok;
  return ok;
}

static int file_exists(const char* dir, const char* name) {
  struct stat st;
  char* path = join_path(dir, name);
  int exists;
  if (path == NULL) return 0;
  exists = stat(path, &st) == 0 && S_ISREG(st.st_mode);
  free(path);
  return exists;
}

/* Links every entry of source (an absolute path) into target. */
static int link_entries(const char* source, const char* target) {
  DIR* dir = opendir(source);
  struct dirent* entry;
  int ok = 1;
  if (dir == NULL) return 0;
  while (ok && (entry = readdir(dir)) != NULL) {
    char *from, *to;
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    from = join_path(source, entry->d_name);
    to = join_path(target, entry->d_name);
    ok = from != NULL && to != NULL && symlink(from, to) == 0;
    free(from);
    free(to);
  }
  closedir(dir);
  return ok;
}

/* Removes the entries of a directory made by this file, then the directory.
   Removing entries while reading a directory may hide other entries from the
   same reading, so it reads again until a pass removes nothing. Returns 1 when
   the directory is gone. */
static int remove_tree(const char* path) {
  int removed;
  do {
    DIR* dir = opendir(path);
    struct dirent* entry;
    removed = 0;
    if (dir == NULL) break;
    while ((entry = readdir(dir)) != NULL) {
      char* child;
      struct stat st;
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      child = join_path(path, entry->d_name);
      if (child == NULL) continue;
      if (lstat(child, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (remove_tree(child)) removed++;
      } else if (unlink(child) == 0) {
        removed++;
      }
      free(child);
    }
    closedir(dir);
  } while (removed > 0);
  return rmdir(path) == 0;
}

void MecabDictionaryView_initialize(MecabDictionaryView* view) {
  view->root = NULL;
  view->rcfile = NULL;
  view->dicdir = NULL;
}

int MecabDictionaryView_open(MecabDictionaryView* view, const char* dicdir) {
  const char* tmp = getenv("TMPDIR");
  char* template_path;
  char* source = NULL;

  MecabDictionaryView_initialize(view);
  if (tmp == NULL || tmp[0] == '\0') tmp = "/tmp";
  template_path = join_path(tmp, "quorlith-mecab-XXXXXX");
  if (template_path == NULL) return 0;
  if (mkdtemp(template_path) == NULL) {
    free(template_path);
    return 0;
  }
  view->root = template_path;

  view->rcfile = join_path(view->root, "mecabrc");
  if (view->rcfile == NULL || !write_file(view->rcfile, "")) goto failure;

  if (file_exists(dicdir, "dicrc")) {
    view->dicdir = frontend_copy_text(dicdir);
    if (view->dicdir == NULL) goto failure;
    return 1;
  }

  source = realpath(dicdir, NULL);
  view->dicdir = join_path(view->root, "dic");
  if (source == NULL || view->dicdir == NULL || mkdir(view->dicdir, 0700) != 0) goto failure;
  if (!link_entries(source, view->dicdir)) goto failure;
  {
    char* dicrc = join_path(view->dicdir, "dicrc");
    int ok = dicrc != NULL && write_file(dicrc, kGeneratedDicrc);
    free(dicrc);
    if (!ok) goto failure;
  }
  free(source);
  return 1;

failure:
  free(source);
  MecabDictionaryView_clear(view);
  return 0;
}

void MecabDictionaryView_clear(MecabDictionaryView* view) {
  if (view->root != NULL) (void)remove_tree(view->root);
  free(view->root);
  free(view->rcfile);
  free(view->dicdir);
  MecabDictionaryView_initialize(view);
}
