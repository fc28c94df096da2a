create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
alter table films drop (seen);
alter table films drop column rating;
alter table films drop (nosuch)
