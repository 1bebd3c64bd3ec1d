// In the entry loop accept_field visits the fields of the innermost screen,
// hands each to the handler of its kind and returns when one is completed;
// select_field chooses where the next accept_field starts.
#include "base/program_end.h"
#include "screen/runtime.h"

namespace gs::screen {

namespace {

[[noreturn]] void stop(const char* words, const char* text) { base::orderly_stop({words, 0, text, ""}); }

}  // namespace

void accept_field() {
  Runtime& rt = runtime();
  OpenScreen& s = innermost("ACCEPT");
  if (s.field_count() == 0) stop("ERROR IN ACCEPT", "NO OPEN SCREEN");
  if (s.current == 0) s.current = s.field_count();
  for (;;) {
    const int f = s.current;
    const Item& it = s.field(f);
    // On a visit the field becomes the last display position and its help topic
    // (else the screen's, else the default) the current one.
    FieldVisit visit(s, f);
    visit.enter({s.display_row(it), s.display_column(it), item_width(it)});
    s.visited[static_cast<std::size_t>(f - 1)] = true;
    // An entry field without a picture is completed forward at once.
    FieldHandler* handler = it.passes_through() ? nullptr : rt.handler(it.kind);
    if (!it.passes_through() && !handler) stop("ERROR IN ACCEPT", "NO HANDLER FOR THIS FIELD");
    const FieldResult result = handler ? handler->visit(visit) : FieldResult::forward();
    if (result.way == FieldResult::Way::Forward) {
      rt.set_completed_field(f);
      s.last_completed = f;
      s.current = f < s.field_count() ? f + 1 : 0;
      if (s.current == 0) s.complete_mode = false;
      return;
    }
    // A field left backward goes to the field's own way back, else the nearest
    // earlier input field already visited (pass-through fields skipped), else
    // field 1.
    int to = result.back_to;
    if (to <= 0) {
      for (int g = f - 1; g >= 1 && to == 0; --g)
        if (!s.field(g).passes_through() && s.visited[static_cast<std::size_t>(g - 1)]) to = g;
      if (to == 0) {
        if (f == 1) beep();
        to = 1;
      }
    }
    s.current = to;
  }
}

int accepted_field() { return runtime().top() ? runtime().completed_field() : 0; }
int last_key_code() { return runtime().last_key(); }
int chosen_item() { return runtime().chosen(); }

void select_field(int field) {
  OpenScreen& s = innermost("SELECT");
  int f = field;
  if (field == kThisField)
    f = s.last_completed;
  else if (field == kPreviousField)
    f = s.last_completed - 1;
  else if (field == kNextField)
    f = s.last_completed + 1;
  if (f < 1) f = 1;
  if (f > s.field_count()) f = s.field_count();
  s.current = f;
}

void select_complete_mode() {
  // The stop that ends a program without an open screen names the operation as the procedures call it.
  OpenScreen& s = innermost("SELECT");
  s.complete_mode = true;
  if (s.current == 0) s.current = s.field_count();
  runtime().set_last_key(0);
}

int selected_field() {
  OpenScreen* s = runtime().top();
  return s ? s->current : 0;
}

}  // namespace gs::screen
