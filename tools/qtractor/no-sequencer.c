/* A stand-in for the ALSA sequencer on a machine without one (no /dev/snd/seq, as in containers
 * and CI runners), loaded into a program with LD_PRELOAD. Every call on a sequencer handle
 * succeeds against a sequencer with no other clients: ports and queues are created, events sent
 * out vanish, none ever arrives (the poll descriptor is a pipe nobody writes to). The calls that
 * only fill or read ALSA's own records (client, port and queue information) stay alsa-lib's.
 * A program whose MIDI engine insists on a sequencer then starts; its JACK side is untouched. */

#include <alsa/asoundlib.h>

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

static int fake_handle;
static int wakeup[2] = { -1, -1 };
static int next_port;


int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void) name; (void) streams; (void) mode;
    if (wakeup[0] < 0 && pipe (wakeup) != 0)
        return -errno;

    *handle = (snd_seq_t*) &fake_handle;
    return 0;
}

int snd_seq_close (snd_seq_t* h) { (void) h; return 0; }
int snd_seq_client_id (snd_seq_t* h) { (void) h; return 128; }
int snd_seq_set_client_name (snd_seq_t* h, const char* name) { (void) h; (void) name; return 0; }
int snd_seq_poll_descriptors_count (snd_seq_t* h, short events) { (void) h; (void) events; return 1; }

int snd_seq_poll_descriptors (snd_seq_t* h, struct pollfd* pfds, unsigned int space, short events)
{
    (void) h;
    if (space < 1)
        return 0;
    pfds[0].fd = wakeup[0];
    pfds[0].events = events & POLLIN;
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_create_simple_port (snd_seq_t* h, const char* name, unsigned int caps, unsigned int type)
{
    (void) h; (void) name; (void) caps; (void) type;
    return next_port++;
}

int snd_seq_delete_simple_port (snd_seq_t* h, int port) { (void) h; (void) port; return 0; }
int snd_seq_alloc_queue (snd_seq_t* h) { (void) h; return 0; }
int snd_seq_free_queue (snd_seq_t* h, int q) { (void) h; (void) q; return 0; }
int snd_seq_control_queue (snd_seq_t* h, int q, int type, int value, snd_seq_event_t* ev) { (void) h; (void) q; (void) type; (void) value; (void) ev; return 0; }
int snd_seq_set_queue_tempo (snd_seq_t* h, int q, snd_seq_queue_tempo_t* t) { (void) h; (void) q; (void) t; return 0; }
int snd_seq_get_queue_tempo (snd_seq_t* h, int q, snd_seq_queue_tempo_t* t) { (void) h; (void) q; (void) t; return 0; }
int snd_seq_set_queue_timer (snd_seq_t* h, int q, snd_seq_queue_timer_t* t) { (void) h; (void) q; (void) t; return 0; }
int snd_seq_get_queue_status (snd_seq_t* h, int q, snd_seq_queue_status_t* s) { (void) h; (void) q; (void) s; return 0; }
int snd_seq_remove_events (snd_seq_t* h, snd_seq_remove_events_t* r) { (void) h; (void) r; return 0; }

int snd_seq_event_output (snd_seq_t* h, snd_seq_event_t* ev) { (void) h; (void) ev; return 0; }
int snd_seq_event_output_direct (snd_seq_t* h, snd_seq_event_t* ev) { (void) h; (void) ev; return 0; }
int snd_seq_drain_output (snd_seq_t* h) { (void) h; return 0; }
int snd_seq_drop_output (snd_seq_t* h) { (void) h; return 0; }
int snd_seq_drop_input (snd_seq_t* h) { (void) h; return 0; }
int snd_seq_event_input (snd_seq_t* h, snd_seq_event_t** ev) { (void) h; *ev = NULL; return -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* h, int fetch) { (void) h; (void) fetch; return 0; }

int snd_seq_query_next_client (snd_seq_t* h, snd_seq_client_info_t* i) { (void) h; (void) i; return -ENOENT; }
int snd_seq_query_next_port (snd_seq_t* h, snd_seq_port_info_t* i) { (void) h; (void) i; return -ENOENT; }
int snd_seq_get_any_client_info (snd_seq_t* h, int c, snd_seq_client_info_t* i) { (void) h; (void) c; (void) i; return -ENOENT; }
int snd_seq_get_any_port_info (snd_seq_t* h, int c, int p, snd_seq_port_info_t* i) { (void) h; (void) c; (void) p; (void) i; return -ENOENT; }
int snd_seq_get_port_info (snd_seq_t* h, int p, snd_seq_port_info_t* i) { (void) h; (void) p; (void) i; return 0; }
int snd_seq_set_port_info (snd_seq_t* h, int p, snd_seq_port_info_t* i) { (void) h; (void) p; (void) i; return 0; }
int snd_seq_query_port_subscribers (snd_seq_t* h, snd_seq_query_subscribe_t* s) { (void) h; (void) s; return -ENOENT; }
int snd_seq_subscribe_port (snd_seq_t* h, snd_seq_port_subscribe_t* s) { (void) h; (void) s; return 0; }
int snd_seq_unsubscribe_port (snd_seq_t* h, snd_seq_port_subscribe_t* s) { (void) h; (void) s; return 0; }
