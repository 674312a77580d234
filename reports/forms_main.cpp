// OV-FORMS: user-defined forms of the active list.
#include "common/listdata/startup.h"
#include "reports/forms.h"

int main() {
  RunCommonStartUp();
  forms::FormsOutputMain();
}
