#define _POSIX_C_SOURCE 200809L
#define _XOPEN_SOURCE 700

#include "mecab_dictionary_view.h"

#include <dirent.h>
#include <errno.h>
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

/* Links every entry of dir, the listing of source (an absolute path), into
   target. Returns 1, or 0 with errno set by the failed link. */
static int link_entries(DIR* dir, const char* source, const char* target) {
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    char *from, *to;
    int ok;
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    from = join_path(source, entry->d_name);
    to = join_path(target, entry->d_name);
    ok = from != NULL && to != NULL && symlink(from, to) == 0;
    if (!ok && (from == NULL || to == NULL)) errno = ENOMEM;
    free(from);
    free(to);
    if (!ok) return 0;
  }
  return 1;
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

/* An empty file that every system has: MeCab reads no setting from it. */
static const char kEmptyResourceFile[] = "/dev/null";

void MecabDictionaryView_initialize(MecabDictionaryView* view) {
  view->source = NULL;
  view->root = NULL;
  view->rcfile = NULL;
  view->dicdir = NULL;
  view->problem = NULL;
}

/* Keeps "{what} {path}: {the system's reason}" as the view's problem. */
static void set_problem(MecabDictionaryView* view, const char* what, const char* path,
                        int error_number) {
  const char* reason = strerror(error_number);
  size_t size = strlen(what) + 1 + strlen(path) + 2 + strlen(reason) + 1;
  free(view->problem);
  view->problem = (char*)malloc(size);
  if (view->problem != NULL) snprintf(view->problem, size, "%s %s: %s", what, path, reason);
}

/* Releases everything but the problem text. */
static void release(MecabDictionaryView* view) {
  char* problem = view->problem;
  view->problem = NULL;
  MecabDictionaryView_clear(view);
  view->problem = problem;
}

int MecabDictionaryView_open(MecabDictionaryView* view, const char* dicdir) {
  const char* tmp = getenv("TMPDIR");
  char* source = NULL;
  DIR* listing = NULL;

  MecabDictionaryView_clear(view);
  view->source = frontend_copy_text(dicdir);
  view->rcfile = frontend_copy_text(kEmptyResourceFile);
  if (view->source == NULL || view->rcfile == NULL) goto failure;

  if (file_exists(dicdir, "dicrc")) {
    view->dicdir = frontend_copy_text(dicdir);
    if (view->dicdir == NULL) goto failure;
    return 1;
  }

  /* The dictionary is looked at before any temporary file is made. */
  source = realpath(dicdir, NULL);
  if (source == NULL || (listing = opendir(source)) == NULL) goto failure;
  if (tmp == NULL || tmp[0] == '\0') tmp = "/tmp";
  view->root = join_path(tmp, "quorlith-mecab-XXXXXX");
  if (view->root == NULL) goto failure;
  if (mkdtemp(view->root) == NULL) {
    set_problem(view, "cannot make a temporary directory in", tmp, errno);
    free(view->root);
    view->root = NULL;
    goto failure;
  }
  view->dicdir = join_path(view->root, "dic");
  if (view->dicdir == NULL) goto failure;
  if (mkdir(view->dicdir, 0700) != 0) {
    set_problem(view, "cannot make the directory", view->dicdir, errno);
    goto failure;
  }
  if (!link_entries(listing, source, view->dicdir)) {
    set_problem(view, "cannot link the dictionary's files into", view->dicdir, errno);
    goto failure;
  }
  {
    char* dicrc = join_path(view->dicdir, "dicrc");
    int ok = dicrc != NULL && write_file(dicrc, kGeneratedDicrc);
    if (!ok && dicrc != NULL) set_problem(view, "cannot write", dicrc, errno);
    free(dicrc);
    if (!ok) goto failure;
  }
  closedir(listing);
  free(source);
  return 1;

failure:
  if (listing != NULL) closedir(listing);
  free(source);
  release(view);
  return 0;
}

int MecabDictionaryView_is_of(const MecabDictionaryView* view, const char* dicdir) {
  return view->dicdir != NULL && view->source != NULL && strcmp(view->source, dicdir) == 0;
}

void MecabDictionaryView_clear(MecabDictionaryView* view) {
  if (view->root != NULL) (void)remove_tree(view->root);
  free(view->source);
  free(view->root);
  free(view->rcfile);
  free(view->dicdir);
  free(view->problem);
  MecabDictionaryView_initialize(view);
}
