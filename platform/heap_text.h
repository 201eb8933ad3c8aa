// Heap copies of texts for C-style out-arguments (freed with free()).
#ifndef SFY_PLATFORM_HEAP_TEXT_H_
#define SFY_PLATFORM_HEAP_TEXT_H_

// Replaces *target (freeing it) by a new heap copy of text.  0; non-zero when
// text is null or memory runs out.
int Dup_String(const char* text, char** target);

#endif  // SFY_PLATFORM_HEAP_TEXT_H_
