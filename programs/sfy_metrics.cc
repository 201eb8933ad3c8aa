// sfy-metrics: the CGI program of GET /metrics, the page Prometheus scrapes
// with the metrics token.
#include "handlers/metrics_page.h"

int main() { return Serve_Metrics_Request(); }
